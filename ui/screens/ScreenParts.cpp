/*
 * Builds small styled widgets and layouts, and swaps one content widget for another inside a box
 * layout. swapContent() adds stretch and scroll position on top of replaceWidget(), which does the
 * exchange itself. The functions keep no state of their own; whatever they need from the platform
 * comes from the services table.
 */
#include "ui/screens/ScreenParts.hpp"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "engine/Files.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

namespace ui::parts {

QFont monoFont(double pixelSize, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  // Rounds to the nearest whole pixel, as setPixelSize() takes an int: 10.4 gives 10 and 10.5
  // gives 11.
  font.setPixelSize(static_cast<int>(pixelSize + 0.5));
  font.setWeight(weight);
  return font;
}

QFont font(theme::TextStyle style, QFont::Weight weight) {
  QFont f = theme::font(style);
  f.setWeight(weight);
  return f;
}

QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(symbols::pixmap(name, size, color, label->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

// The click handler owns a copy of the path, so the caller's string may go away. The service is
// looked up at each click; when it isn't set, the click does nothing.
QPushButton* revealButton(const std::string& path, const QString& tooltip, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(QIcon(symbols::pixmap(QStringLiteral("magnifyingglass"), 14, theme::white(0.7))));
  button->setIconSize(QSize(14, 14));
  button->setFixedSize(24, 22);
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; }"
                     "QPushButton:hover { background: rgba(255,255,255,20); border-radius: 6px; }"));
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  QObject::connect(button, &QPushButton::clicked, button, [path] {
    if (services().revealFiles) services().revealFiles({path});
  });
  return button;
}


QString textFieldStyle() {
  return QStringLiteral(
      "QLineEdit { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,46); "
      "border-radius: 8px; padding: 0 8px; color: white; }"
      "QLineEdit:focus { border: 1px solid rgba(10,132,255,200); }");
}

QWidget* replaceWidget(QBoxLayout* layout, QWidget* old, QWidget* fresh) {
  // The old widget may hold the control whose signal asked for the change:
  // it leaves at once and is deleted once back in the event loop.
  QLayoutItem* place = old != nullptr ? layout->replaceWidget(old, fresh) : nullptr;
  // The layout hands back the item that held the old widget, and the caller owns it. Deleting it
  // frees the layout item only, not the widget. Null means `old` was null or not in this layout.
  if (place != nullptr) {
    delete place;
  } else {
    layout->addWidget(fresh);
  }
  discardLater(old);
  return fresh;
}

// Takes the home from the services table when set there. With home "/Users/a" (8 characters),
// "/Users/a/x" passes, "/Users/ab/x" fails on the character at index 8, and "/Users/a/" fails for
// having nothing after the slash.
bool underHome(const std::string& path) {
  const std::string home = services().home ? services().home() : Files::home();
  return path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/';
}

ui::ElidedLabel* line(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode mode,
                      QWidget* parent) {
  auto* label = new ElidedLabel(text, mode, parent);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

QLabel* appIcon(const std::string& bundle, int size, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setFixedSize(size, size);
  // The icon may arrive after a rebuild has deleted the label; the guarded pointer is then null
  // and the callback does nothing.
  QPointer<QLabel> guard = icon;
  icon->setPixmap(AppIcons::icon(bundle, size, icon, [guard, bundle, size] {
    if (guard) guard->setPixmap(AppIcons::icon(bundle, size));
  }));
  return icon;
}

// The position is read before the exchange, while the old area is still in place. It is set
// through the event loop because a scroll bar whose range is still 0 would clamp the value to 0.
QWidget* swapContent(QBoxLayout* layout, QWidget* old, QWidget* fresh) {
  int scrolled = 0;
  if (auto* area = qobject_cast<QScrollArea*>(old)) scrolled = area->verticalScrollBar()->value();
  replaceWidget(layout, old, fresh);
  layout->setStretchFactor(fresh, 1);
  if (auto* area = qobject_cast<QScrollArea*>(fresh); area != nullptr && scrolled > 0) {
    // The new list has its height once laid out.
    QPointer<QScrollArea> guard = area;
    QMetaObject::invokeMethod(
        area,
        [guard, scrolled] {
          if (guard) guard->verticalScrollBar()->setValue(scrolled);
        },
        Qt::QueuedConnection);
  }
  return fresh;
}

QVBoxLayout* column(QWidget* widget, int spacing) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace ui::parts
