// Texts laid straight on the aurora stay legible in every section: the
// field never passes its luminance ceiling, and the texts measured on the
// drawn window reach their contrast at several moments of the drift.
#include "RootTestSupport.hpp"
#include "assistant/Section.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/Contrast.hpp"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using ui::AuroraBackground;
namespace theme = ui::theme;

// Moments of the drift: the two waves at their ends and between.
const double kMoments[] = {820'000'000.0, 820'000'004.5, 820'000'011.0, 820'000'017.0};

TEST(AuroraTexts, TheFieldStaysUnderItsCeilingForEveryTint) {
  for (Section s : sections::kAll) {
    SCOPED_TRACE(std::string(sections::rawValue(s)));
    const auto colours = AuroraBackground::colours(theme::tint(sections::tint(s)));
    double brightest = 0;
    for (double t : kMoments) {
      const QImage field = AuroraBackground::field(QSize(220, 144), AuroraBackground::phase(t), colours);
      for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x) {
          brightest = std::max(brightest, theme::luminance(QColor::fromRgb(field.pixel(x, y))));
        }
      }
    }
    // The dither adds less than one step of eight bits.
    EXPECT_LE(brightest, AuroraBackground::kCeiling + 0.004);
    // The centre stays the brightest point of the mesh.
    for (const QColor& c : colours) EXPECT_LE(theme::luminance(c), theme::luminance(colours[4]) + 1e-6);
  }
  // White at the secondary opacity reaches the bar on the ceiling itself.
  const QColor ceiling(60, 60, 60);
  EXPECT_NEAR(theme::luminance(ceiling), AuroraBackground::kCeiling, 0.001);
  EXPECT_GE(theme::contrast(theme::over(theme::white(theme::kSecondary), ceiling), ceiling), theme::kTextContrast);
}

// A screen whose texts lie straight on the aurora: a header, a caption in
// the secondary style, a title and the hint of an empty list in the middle.
class PlainTexts : public ui::Screen {
 public:
  explicit PlainTexts(Section section) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new ui::Header(section, QStringLiteral("Ce que l'écran fait, en une phrase sous son titre."), this));
    auto* caption = new ui::WrapLabel(
        QStringLiteral("Zelvan Clean n'est pas un antivirus : il repère les comportements douteux."), this);
    caption->setFont(theme::font(theme::TextStyle::caption));
    ui::setTextColor(caption, theme::white(theme::kSecondary));
    column->addWidget(caption);
    auto* title = new QLabel(QStringLiteral("Les plus gros dossiers"), this);
    title->setFont(theme::font(theme::TextStyle::headline));
    ui::setTextColor(title, Qt::white);
    column->addWidget(title);
    // A hint in the middle, where the field is brightest.
    column->addWidget(new ui::EmptyHint(QStringLiteral("Aucune trace trouvée."), this), 1);
  }
};

// Large text: 18 px bold and more, or 24 px and more.
bool large(const QFont& f) {
  const int px = QFontInfo(f).pixelSize();
  return px >= 24 || (px >= 18 && f.weight() >= QFont::Bold);
}

class AuroraTextsRoot : public roottest::RootFixture {};

TEST_F(AuroraTextsRoot, TextsOnTheAuroraReadInEverySection) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  ui::RootView root(*store, [](Section section, Store&) -> ui::Screen* { return new PlainTexts(section); });
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(1100, 720);
  root.show();
  for (Section s : sections::kAll) {
    store->setSection(s);
    for (double t : kMoments) {
      SCOPED_TRACE(std::string(sections::rawValue(s)) + " at " + std::to_string(t));
      root.aurora()->setClock([t] { return t; });
      uitest::settle();
      const QImage picture = uitest::pictureAt2x(&root);
      int measured = 0;
      for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        // Only the texts of the screen (the sidebar is glass).
        if (!root.isAncestorOf(label) || label->window() != &root) continue;
        bool onGlass = false;
        for (QWidget* w = label->parentWidget(); w != nullptr && w != &root; w = w->parentWidget()) {
          onGlass = onGlass || qobject_cast<ui::GlassSurface*>(w) != nullptr;
        }
        if (onGlass) continue;
        const QRect r(label->mapTo(&root, QPoint(0, 0)), label->size());
        const uitest::Measure m = uitest::measure(picture, QRect(r.topLeft() * 2, r.size() * 2));
        const double minimum = large(label->font()) ? theme::kLargeTextContrast : theme::kTextContrast;
        EXPECT_GE(m.ratio, minimum) << label->text().toStdString() << ": " << m.ink.name().toStdString() << " on "
                                    << m.back.name().toStdString();
        ++measured;
      }
      EXPECT_GE(measured, 4);
    }
  }
}

TEST_F(AuroraTextsRoot, TheCurrentSectionReadsOnItsHighlight) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  auto root = makeRoot(*store);
  root->show();
  for (Section s : sections::kAll) {
    SCOPED_TRACE(std::string(sections::rawValue(s)));
    store->setSection(s);
    uitest::settle();
    const QImage picture = uitest::pictureAt2x(root.get());
    QWidget* row = root->sidebar()->list()->row(s);
    // The title, right of the symbol.
    const QRect r(row->mapTo(root.get(), QPoint(44, 3)), row->size() - QSize(50, 6));
    const uitest::Measure m = uitest::measure(picture, QRect(r.topLeft() * 2, r.size() * 2));
    EXPECT_GE(m.ratio, theme::kTextContrast) << m.ink.name().toStdString() << " on " << m.back.name().toStdString();
  }
}

}  // namespace
