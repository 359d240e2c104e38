// Legibility: the theme's contrast rules, and the measured contrast of every
// button style, tag and text colour as they are drawn (pictures at scale 2,
// the text's darkest or lightest pixel against the face behind it).
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Tag.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/Contrast.hpp"
#include "ui/support/Dialogs.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ui::Named;
namespace theme = ui::theme;

// The first two tests check colour arithmetic alone, while the other three build real widgets and
// measure them. buttonStyles and tagsAndTexts only list named factories, and expectLegible runs
// each factory once per surface, so a new style is covered as soon as it joins a list. This table
// of tints drives the arithmetic test of the faces and both lists, so a tint left out of it is
// skipped by all three loops. The last test turns the same measure on a hard-to-read text, to show
// that it can report a low ratio.
const std::vector<std::pair<const char*, Named>> kNamed = {
    {"red", Named::red},   {"orange", Named::orange}, {"yellow", Named::yellow}, {"green", Named::green},
    {"mint", Named::mint}, {"teal", Named::teal},     {"cyan", Named::cyan},     {"blue", Named::blue},
    {"indigo", Named::indigo}, {"purple", Named::purple}, {"pink", Named::pink}, {"gray", Named::gray},
};

TEST(Contrast, TheRulesFollowTheWcagFormulas) {
  // The ratio is (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21, and
  // swapping the arguments must not change it.
  EXPECT_NEAR(theme::contrast(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(theme::contrast(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(theme::luminance(QColor(0xFF, 0xD6, 0x0A)), 0.6938, 1e-3);
  // The faults as they were measured: white on the yellow, green and teal
  // faces.
  EXPECT_NEAR(theme::contrast(Qt::white, theme::named(Named::yellow)), 1.41, 0.01);
  EXPECT_NEAR(theme::contrast(Qt::white, theme::named(Named::green)), 1.92, 0.01);
  EXPECT_NEAR(theme::contrast(Qt::white, theme::named(Named::teal)), 1.99, 0.01);
  // Half-opaque white over black gives 0.5 * 255 = 127.5, which has to round up to 128.
  EXPECT_EQ(theme::over(theme::white(0.5), Qt::black).red(), 128);
}

TEST(Contrast, EveryTintGivesAFaceItsTextReadsOn) {
  for (const auto& [name, n] : kNamed) {
    SCOPED_TRACE(name);
    const QColor tint = theme::named(n);
    const QColor face = theme::filled(tint);
    const QColor text = theme::textOn(face);
    // The text is chosen for the adjusted face, not for the raw tint, so this holds even where
    // filled() had to change the colour.
    EXPECT_GE(theme::contrast(text, face), theme::kTextContrast);
    // A light tint keeps its face and takes the dark ink; a deep one keeps
    // white text.
    if (theme::contrast(theme::darkInk(), tint) >= 7.0) {
      // From a ratio of 7 with the dark ink upwards, filled() must return the tint untouched.
      EXPECT_EQ(face, tint);
      EXPECT_EQ(text, theme::darkInk());
    } else {
      EXPECT_EQ(text, QColor(Qt::white));
    }
  }
  EXPECT_EQ(theme::textOn(theme::filled(theme::named(Named::yellow))), theme::darkInk());
  EXPECT_EQ(theme::textOn(theme::filled(theme::named(Named::blue))), QColor(Qt::white));
  // Blue shows the other path: filled() gives back a different colour, on which white is the
  // chosen text.
  EXPECT_NE(theme::filled(theme::named(Named::blue)), theme::named(Named::blue));
}

// One style as drawn: a widget on a surface, and the least contrast its
// text may have.
struct Style {
  std::string name;
  // A factory rather than a widget, because each style is measured on two surfaces and each
  // measure gets a newly built widget.
  std::function<QWidget*()> make;
  // The entries below give only a name and a factory, so they take this default.
  double minimum = theme::kTextContrast;
};

QPushButton* styled(const QString& title, const QString& sheet) {
  auto* b = new QPushButton(title);
  b->setFont(theme::font(theme::TextStyle::body));
  b->setStyleSheet(sheet);
  return b;
}

std::vector<Style> buttonStyles() {
  std::vector<Style> out;
  out.push_back({"glass", [] { return styled(QStringLiteral("Retirer"), ui::zGlassButton()); }});
  out.push_back({"glass destructive", [] {
                   // The colour rule is appended after the glass sheet because, between rules of
                   // equal specificity, the later one wins.
                   return styled(QStringLiteral("Envoyer à la Corbeille"),
                                 ui::zGlassButton() + QStringLiteral("QPushButton { color: %1; }")
                                                          .arg(ui::glassButtonText(theme::named(Named::red)).name()));
                 }});
  out.push_back({"big glass", [] {
                   return new ui::BigButton(QStringLiteral("Analyser"), theme::named(Named::gray), false, false, {});
                 }});
  for (const auto& [name, n] : kNamed) {
    // The lambdas hold their own copy of the colour, since they run only after this loop has
    // ended.
    const QColor tint = theme::named(n);
    out.push_back({std::string("prominent ") + name,
                   [tint] { return styled(QStringLiteral("Rechercher"), ui::zGlassProminentButton(tint)); }});
    out.push_back({std::string("big prominent ") + name,
                   [tint] { return new ui::BigButton(QStringLiteral("Nettoyer 1,2 Go"), tint, false, true, {}); }});
  }
  // Three glass styles and two for each of the twelve tints make 27 entries.
  return out;
}

std::vector<Style> tagsAndTexts() {
  std::vector<Style> out;
  for (const auto& [name, n] : kNamed) {
    const QColor color = theme::named(n);
    out.push_back({std::string("tag ") + name, [color] {
                     auto* tag = new QLabel(QStringLiteral("à vérifier"));
                     tag->setFont(theme::font(10, QFont::Bold));
                     tag->setStyleSheet(ui::tagStyle(color, 7, 6, 2));
                     return tag;
                   }});
    out.push_back({std::string("text ") + name, [color] {
                     auto* text = new QLabel(QStringLiteral("• Le programme lancé n'existe plus."));
                     text->setFont(theme::font(theme::TextStyle::caption));
                     ui::setTextColor(text, color);
                     return text;
                   }});
  }
  // The white entries are named by their opacity: the surface shows through them, so their
  // contrast depends on what lies behind and both surfaces matter.
  const std::vector<std::pair<const char*, QColor>> quiet = {
      {"secondary", theme::white(theme::kSecondary)},
      {"tertiary", theme::white(theme::kTertiary)},
      {"white 0.7", theme::white(0.7)},
      {"link", theme::link()},
  };
  for (const auto& [name, color] : quiet) {
    out.push_back({std::string("text ") + name, [color] {
                     auto* text = new QLabel(QStringLiteral("Zelvan Clean n'est pas dans la liste ?"));
                     text->setFont(theme::font(theme::TextStyle::caption));
                     ui::setTextColor(text, color);
                     return text;
                   }});
  }
  return out;
}

// Each style on the window's darkest and brightest surfaces.
void expectLegible(const std::vector<Style>& styles) {
  // Testing both ends matters because light text loses contrast as the surface brightens, while
  // dark text loses it as the surface darkens.
  for (const QColor surface : {QColor(14, 16, 22), theme::brightestSurface()}) {
    for (const Style& s : styles) {
      SCOPED_TRACE(s.name + " on " + surface.name().toStdString());
      const uitest::Measure m = uitest::measureWidget(s.make(), surface);
      // EXPECT rather than ASSERT lets the loop go on, so one run reports every style that falls
      // short, with the two colours found.
      EXPECT_GE(m.ratio, s.minimum) << "text " << m.ink.name().toStdString() << " on "
                                    << m.back.name().toStdString();
    }
  }
}

TEST(Contrast, EveryButtonStyleReads) { expectLegible(buttonStyles()); }

TEST(Contrast, EveryTagAndTextColourReads) { expectLegible(tagsAndTexts()); }

TEST(Contrast, TheMeasureSeesAnIllegibleText) {
  // White on the raw yellow, as the buttons were drawn before: the measure
  // finds the fault.
  const uitest::Measure m = uitest::measureWidget(
      styled(QStringLiteral("Rechercher"),
             QStringLiteral("QPushButton { background: #FFD60A; color: white; border: none; padding: 3px 12px; }")),
      QColor(14, 16, 22));
  // Pure white on this yellow gives about 1.41, so the limit of 1.6 leaves a little room above it.
  EXPECT_LT(m.ratio, 1.6);
  // The face found must be the button's yellow and not the dark surface passed in, against which
  // white would score far above 1.6.
  EXPECT_EQ(m.back, QColor(0xFF, 0xD6, 0x0A));
}

}  // namespace
