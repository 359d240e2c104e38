/*
 * Turns the design's enumerations into colours, fonts and control heights, and installs the
 * application's style, palette and default font. Section tints and slice colours resolve through
 * named(), so a shade changed there changes in both; the translucent whites come from faded(). The
 * text styles go through the explicit-size font(), which decides between pixel and point sizes.
 * applyApplicationLook() draws on these same helpers, so the palette follows them.
 */
#include "ui/foundation/Theme.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

#include <algorithm>

#include "platform/Process.hpp"

namespace ui::theme {

QColor named(Named n) {
  switch (n) {
    case Named::red: return QColor(0xFF, 0x45, 0x3A);
    case Named::orange: return QColor(0xFF, 0x9F, 0x0A);
    case Named::yellow: return QColor(0xFF, 0xD6, 0x0A);
    case Named::green: return QColor(0x32, 0xD7, 0x4B);
    case Named::mint: return QColor(0x66, 0xD4, 0xCF);
    case Named::teal: return QColor(0x6A, 0xC4, 0xDC);
    case Named::cyan: return QColor(0x5A, 0xC8, 0xF5);
    case Named::blue: return QColor(0x0A, 0x84, 0xFF);
    case Named::indigo: return QColor(0x5E, 0x5C, 0xE6);
    case Named::purple: return QColor(0xBF, 0x5A, 0xF2);
    case Named::pink: return QColor(0xFF, 0x37, 0x5F);
    case Named::gray: return QColor(0x98, 0x98, 0x9D);
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case; a value
  // from outside the list ends up gray.
  return QColor(0x98, 0x98, 0x9D);
}

QColor tint(sections::Tint t) {
  using sections::Tint;
  switch (t) {
    case Tint::teal: return named(Named::teal);
    case Tint::cyan: return named(Named::cyan);
    case Tint::indigo: return named(Named::indigo);
    case Tint::green: return named(Named::green);
    case Tint::orange: return named(Named::orange);
    case Tint::pink: return named(Named::pink);
    case Tint::blue: return named(Named::blue);
    case Tint::yellow: return named(Named::yellow);
    case Tint::red: return named(Named::red);
    case Tint::purple: return named(Named::purple);
    case Tint::mint: return named(Named::mint);
  }
  // A value outside the listed tints falls back to teal.
  return named(Named::teal);
}

QColor color(Color c) {
  switch (c) {
    case Color::blue: return named(Named::blue);
    case Color::orange: return named(Named::orange);
    case Color::purple: return named(Named::purple);
    case Color::teal: return named(Named::teal);
    case Color::green: return named(Named::green);
    case Color::gray: return named(Named::gray);
    case Color::red: return named(Named::red);
    // The one translucent result here: white at 0.6, so its look depends on what lies behind it.
    case Color::secondary: return white(kSecondary);
  }
  return white(kSecondary);
}

QColor faded(const QColor& c, double alpha) {
  QColor out = c;
  // The factor multiplies the colour's own alpha instead of replacing it: a colour at 0.5 faded by
  // 0.5 ends at 0.25. The clamp keeps the product in the range setAlphaF() accepts when a factor
  // is negative or above 1.
  out.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
  return out;
}

QColor white(double alpha) { return faded(QColor(255, 255, 255), alpha); }

QString family() { return QStringLiteral("Inter"); }
QString roundedFamily() { return QStringLiteral("Inter Display"); }

QFont font(double pixelSize, QFont::Weight weight, bool rounded) {
  QFont f(rounded ? roundedFamily() : family());
  // Pixel sizes are whole numbers in Qt; 13.5 and 11.5 go through the
  // point size at the screen's logical resolution.
  if (pixelSize == static_cast<int>(pixelSize)) {
    f.setPixelSize(static_cast<int>(pixelSize));
  } else {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, or one that reports a resolution of zero, 96 dpi stands in, so the division
    // below never has a zero divisor.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    // A point is 1/72 inch, so 13.5 px at 96 dpi becomes 13.5 * 72 / 96 = 10.125 pt. The size is
    // fixed at the resolution read now; a font made earlier does not follow a later change of
    // screen.
    f.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 96.0));
  }
  f.setWeight(weight);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QFont font(TextStyle style) {
  switch (style) {
    // An int does not convert to a scoped enum, so font(26) picks the pixel-size overload and does
    // not call this one again.
    case TextStyle::largeTitle: return font(26);
    case TextStyle::title: return font(22);
    case TextStyle::title2: return font(17);
    case TextStyle::title3: return font(15);
    case TextStyle::headline: return font(13, QFont::DemiBold);
    case TextStyle::body: return font(13);
    case TextStyle::callout: return font(12);
    case TextStyle::subheadline: return font(11);
    case TextStyle::footnote: return font(10);
    case TextStyle::caption: return font(10);
    case TextStyle::caption2: return font(10, QFont::Medium);
  }
  return font(13);
}

int controlHeight(ControlSize size) {
  switch (size) {
    case ControlSize::mini: return 16;
    case ControlSize::small: return 20;
    case ControlSize::regular: return 24;
    case ControlSize::large: return 30;
    case ControlSize::extraLarge: return 36;
  }
  return 24;
}

// Call it on the GUI thread, once the QApplication exists: the calling thread is the one marked as
// the interface thread.
void applyApplicationLook(QApplication& app) {
  // The thread that draws: no program is waited for on it.
  platform::markInterfaceThread();
  // The fonts come with the system (fonts-inter); a missing family falls
  // back to the platform's sans serif.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  QPalette p;
  const QColor window(24, 24, 30);
  const QColor base(34, 34, 42);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(40, 40, 48));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Button, QColor(52, 52, 60));
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, Qt::white);
  p.setColor(QPalette::PlaceholderText, white(0.6));
  p.setColor(QPalette::Highlight, named(Named::blue));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, named(Named::blue));
  // The calls above name no colour group and so set the disabled colours too; these three must
  // come after them or they would be overwritten. Disabled text is white at 0.25 + 0.1 = 0.35.
  p.setColor(QPalette::Disabled, QPalette::WindowText, white(kTertiary + 0.1));
  p.setColor(QPalette::Disabled, QPalette::Text, white(kTertiary + 0.1));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, white(kTertiary + 0.1));
  app.setPalette(p);
  app.setFont(font(TextStyle::body));
}

}  // namespace ui::theme
