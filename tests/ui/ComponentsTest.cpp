/*
 * Builds small widget trees from the shared interface parts and checks them in two ways: by
 * reading their state, geometry and texts directly, and by rendering them in a window whose
 * pictures are audited for problems. Two helpers stack the widgets in columns and rows, and
 * another turns each reported problem into a test failure. The audit itself is tested on a window
 * laid out badly on purpose. The last tests compare an elided label's painting with the painter's
 * own, and count how often the label shapes its text, so that its cache can neither go stale nor
 * be rebuilt for nothing.
 */
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Ring.hpp"
#include "ui/foundation/Settings.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/LayoutAudit.hpp"
#include "ui/support/UiPictures.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using ui::theme::named;
using ui::Named;

// Each string that comes back describes one problem, and an empty list passes. ADD_FAILURE does
// not stop the test, so one run reports them all.
void expectGoodPictures(QWidget* window, const std::string& screen, const std::string& state) {
  for (const std::string& p : uitest::pictures(window, screen, state)) ADD_FAILURE() << p;
}

// Adding a widget to the layout makes it a child of the new column. The column itself has no
// parent, so the caller has to place it in something that will own it. The margins are zero so
// that the only ones seen are those of the window or card around it.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 18) {
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* c : widgets) layout->addWidget(c);
  return w;
}

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 18) {
  auto* w = new QWidget;
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* c : widgets) layout->addWidget(c);
  // The stretch takes the spare width, so the widgets stay together on the left instead of being
  // spread across the row.
  layout->addStretch(1);
  return w;
}

// The fraction is held between 0.001 and 1: 0.0004 is raised to 0.001 and 1.5 is lowered to 1.
// Infinity goes to the floor like NaN, not to 1, so a value that is not finite has to be caught
// before the upper limit is applied.
TEST(Ring, DrawnFractionIsClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> cases[] = {{0, 0.001},  {-2, 0.001}, {0.0004, 0.001}, {0.5, 0.5},
                                             {1, 1},      {1.5, 1},    {nan, 0.001},    {inf, 0.001}};
  for (const auto& [value, want] : cases) EXPECT_DOUBLE_EQ(ui::Ring::clampedFraction(value), want) << value;
  // The stored value and the drawn fraction have different floors: NaN is kept as 0 here, while
  // the arc for it would be drawn at 0.001.
  ui::Ring ring(nan, Qt::red, QStringLiteral("0 %"), QStringLiteral("Mémoire"));
  EXPECT_EQ(ring.value(), 0);
  ring.setValue(0.25);  // no motion in tests: at its end at once
  EXPECT_DOUBLE_EQ(ring.shownFraction(), 0.25);
}

TEST(Ring, PicturesAtSeveralValues) {
  const QColor teal = named(Named::teal);
  // The figure is passed as text, apart from the fraction, so the last ring still reads 150 %
  // although its arc stops at a full turn. The first and last rings show the two ends of the
  // clamp.
  auto* rings = row({new ui::Ring(0, teal, QStringLiteral("0 %"), QStringLiteral("Vide")),
                     new ui::Ring(0.339, named(Named::pink), QStringLiteral("33 %"), QStringLiteral("Mémoire")),
                     new ui::Ring(1, named(Named::green), QStringLiteral("100 %"), QStringLiteral("Plein")),
                     new ui::Ring(1.5, named(Named::orange), QStringLiteral("150 %"), QStringLiteral("Au-delà"))});
  auto window = uitest::window(column({new ui::Header(Section::performance, QStringLiteral("Processeur, mémoire et chaleur.")),
                                       new ui::Card(rings, nullptr)}));
  expectGoodPictures(window.get(), "components", "rings");
}

TEST(BigButton, BusyShowsASpinnerAndIgnoresClicks) {
  int runs = 0;
  ui::BigButton button(QStringLiteral("Analyser"), named(Named::teal), false, true, [&runs] { ++runs; });
  // Measured while idle, because the check further down needs it: a button that turns busy may
  // grow but must not become narrower than it was.
  const int idleWidth = button.sizeHint().width();
  EXPECT_GE(idleWidth, 150);
  button.click();
  EXPECT_EQ(runs, 1);
  button.setBusy(true);
  EXPECT_FALSE(button.isEnabled());
  EXPECT_GE(button.sizeHint().width(), idleWidth);
  // In Qt, click() does nothing on a disabled button, so the count stays at 1. Leaving the busy
  // state must enable the button again, which the third click shows by bringing the count to 2.
  button.click();
  EXPECT_EQ(runs, 1);
  button.setBusy(false);
  button.click();
  EXPECT_EQ(runs, 2);
}

TEST(BigButton, PicturesBusyAndIdle) {
  const QColor teal = named(Named::teal);
  // The two flags take their four combinations here: false and true, true and true, false and
  // false, true and false.
  auto* buttons = column(
      {row({new ui::BigButton(QStringLiteral("Analyser"), teal, false, true, [] {}),
            new ui::BigButton(QStringLiteral("Analyser à nouveau"), teal, true, true, [] {})}),
       row({new ui::BigButton(QStringLiteral("Nettoyer 3,46 Go"), named(Named::green), false, false, [] {}),
            new ui::BigButton(QStringLiteral("Installation…"), teal, true, false, [] {})})});
  auto window = uitest::window(column({new ui::Header(Section::smart, QStringLiteral("Un clic pour tout vérifier.")),
                                       buttons}));
  expectGoodPictures(window.get(), "components", "buttons");
}

TEST(Card, SpansTheWidthWithItsContentAtTheLeadingEdge) {
  auto* text = new ui::WrapLabel(QStringLiteral("Court."));
  auto* card = new ui::Card(text, nullptr);
  auto window = uitest::window(column({card, new ui::EmptyHint(QStringLiteral("Rien à afficher pour l'instant."))}), true);
  // Rendering at the first size lays the window out, so the widths and positions below are read
  // only after it.
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  // The window is 1100 wide and loses 60 to its side margins, which leaves 1040 for the card.
  EXPECT_EQ(card->width(), 1100 - 60);
  EXPECT_EQ(text->mapTo(card, QPoint(0, 0)), QPoint(18, 18));
  // The card stretches but its content does not: a short text keeps its own width, far below the
  // 1040 of the card around it.
  EXPECT_LT(text->width(), 200);
  expectGoodPictures(window.get(), "components", "card");
}

QWidget* toggle(bool on) {
  auto* box = new QCheckBox;
  box->setChecked(on);
  return box;
}

TEST(SettingsGroup, TitleInFrenchCapitalsAndRows) {
  // The capitals keep their accents: é becomes É, not E.
  EXPECT_EQ(ui::groupTitle(QStringLiteral("Ma clé")), QStringLiteral("MA CLÉ"));
  EXPECT_EQ(ui::groupTitle(QStringLiteral("Général")), QStringLiteral("GÉNÉRAL"));

  auto* general = new ui::SettingsGroup(QStringLiteral("Général"), std::nullopt);
  general->addRow(new ui::SettingRow(QStringLiteral("Barre des menus au démarrage"),
                                     QStringLiteral("Zelvan Clean s'ouvre dans la barre des menus quand tu te connectes."),
                                     QStringLiteral("lock.fill"), toggle(true)));
  auto* plain = new ui::SettingRow(QStringLiteral("Nettoyage automatique le dimanche"), std::nullopt, std::nullopt,
                                   toggle(false));
  general->addRow(plain);
  // This group receives its row through the constructor and the one above through addRow, so both
  // ways of filling a group are covered.
  auto* help = new ui::SettingsGroup(
      QStringLiteral("Aide et journal"),
      QStringLiteral("Le journal note chaque action de Zelvan Clean. Exporte-le pour le joindre à une demande d'aide."),
      new ui::SettingRow(QStringLiteral("Journal"), QStringLiteral("Une copie pour le support."),
                         QStringLiteral("doc.text"), new QPushButton(QStringLiteral("Exporter…"))));
  auto window = uitest::window(column({new ui::Header(Section::settings, QStringLiteral("Préférences de Zelvan Clean.")),
                                       general, help}));
  expectGoodPictures(window.get(), "components", "settings");

  // The title label shows the capitals; a group without footer ends with
  // its card; a row without icon starts with its text.
  auto* title = general->findChild<ui::ElidedLabel*>();
  // findChild gives the first ElidedLabel it meets, so the next check holds only while no row's
  // label is found before the title.
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("GÉNÉRAL"));
  EXPECT_EQ(general->layout()->itemAt(general->layout()->count() - 1)->widget(), general->card());
  // Title, card and footer make three items; without the footer the layout would end at the card,
  // as in the first group.
  EXPECT_EQ(help->layout()->count(), 3);
  // A layout item returns a null widget when it holds a nested layout. An icon would be a widget
  // of its own in first place, so null here means the row begins with its column of text.
  EXPECT_EQ(plain->layout()->itemAt(0)->widget(), nullptr);  // the text column comes first
}

// One window holds one example of each fault. The plain label has 60 px for a long sentence; the
// two squares share the area from (120, 20) to (150, 50); the last widget ends at 230 by 130 in a
// window of 200 by 100. The elided label has the same text and width as the plain one and must not
// be reported.
TEST(LayoutAudit, FindsCutTextOverlapsAndWidgetsOutside) {
  QWidget window;
  window.resize(200, 100);
  auto* cut = new QLabel(QStringLiteral("Un texte beaucoup trop long pour tenir ici"), &window);
  cut->setGeometry(0, 0, 60, 20);
  auto* elided = new ui::ElidedLabel(QStringLiteral("Un texte beaucoup trop long pour tenir ici"), Qt::ElideMiddle, &window);
  elided->setGeometry(0, 30, 60, 20);
  auto* a = new QWidget(&window);
  a->setGeometry(100, 0, 50, 50);
  auto* b = new QWidget(&window);
  b->setGeometry(120, 20, 50, 50);
  auto* outside = new QWidget(&window);
  outside->setGeometry(180, 80, 50, 50);
  // With this attribute show() makes the widgets visible as far as Qt is concerned without putting
  // a window on the screen.
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  const auto problems = uitest::auditLayout(&window);
  // Searches for a fragment of the message, so a change in the audit's wording has to be carried
  // over to the checks below.
  auto has = [&](const std::string& what) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(has("not cut with"));
  EXPECT_TRUE(has("overlaps"));
  EXPECT_TRUE(has("outside the window"));
  EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                          [](const std::string& p) { return p.find("ElidedLabel") != std::string::npos; }),
            0);
  // Proves that the text really was too long for the label, so the zero count above does not come
  // from a text that simply fitted.
  EXPECT_TRUE(elided->isElided());
  EXPECT_TRUE(elided->shownText().contains(QStringLiteral("…")));
}

}  // namespace

namespace {

// In a proportional font a 1 is often narrower than an 8, and a figure that changes would shift
// the text beside it; equal widths prevent that. The ampersand is doubled because Qt reads a
// single one in a button's text as the mark of a shortcut.
TEST(TextWidgets, FiguresHaveDigitsOfEqualWidthAndOutsideTextStaysPlain) {
  const QFont font = ui::theme::font(22, QFont::Bold, true);
  EXPECT_DOUBLE_EQ(ui::figureWidth(font, QStringLiteral("11 %")), ui::figureWidth(font, QStringLiteral("88 %")));
  EXPECT_DOUBLE_EQ(ui::figureWidth(font, QStringLiteral("1,2 Go")), ui::figureWidth(font, QStringLiteral("9,0 Go")));
  EXPECT_EQ(ui::escapeMnemonic(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom && Jerry"));

  ui::ElidedLabel path(QStringLiteral("~/Documents/Projets/un dossier au nom très long/fichier.txt"), Qt::ElideMiddle);
  path.resize(120, 20);
  EXPECT_EQ(path.textFormat(), Qt::PlainText);
  EXPECT_TRUE(path.isElided());
  // A cut in the middle keeps both useful ends of a path, where it starts and the file's
  // extension.
  EXPECT_TRUE(path.shownText().startsWith(QStringLiteral("~/")));
  EXPECT_TRUE(path.shownText().endsWith(QStringLiteral(".txt")));
  ui::WrapLabel sentence(QStringLiteral("<b>pas du gras</b>"));
  EXPECT_EQ(sentence.textFormat(), Qt::PlainText);
  EXPECT_TRUE(sentence.wordWrap());
}

// The label as it paints itself, its own pixels only.
QImage labelPicture(ui::ElidedLabel& label) {
  QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before two pictures can be
  // compared.
  image.fill(Qt::transparent);
  // Without DrawWindowBackground among the flags, the pixels the text does not touch stay
  // transparent, as they are in the reference picture.
  label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A cut label draws its line as the painter's drawText draws it, pixel for
// pixel, whatever the alignment, the cut or the text (tabs and returns,
// right-to-left script, a line taller than the label), and shapes it once:
// painting it again draws the text kept.
TEST(TextWidgets, ElidedLabelDrawsAsThePainterDoesAndShapesOnce) {
  struct Case {
    const char* text;
    Qt::TextElideMode mode;
    Qt::Alignment alignment;
    QSize size;
  };
  const Case cases[] = {
      {"Processeur", Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter, {200, 22}},
      {"Un texte beaucoup trop long pour tenir ici", Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter, {90, 20}},
      {"~/Documents/Projets/un dossier au nom très long/fichier.txt", Qt::ElideMiddle,
       Qt::AlignHCenter | Qt::AlignVCenter, {130, 20}},
      {"Disque, 142 Go libres", Qt::ElideRight, Qt::AlignHCenter | Qt::AlignVCenter, {161, 17}},
      {"87 % · 31 °C  ", Qt::ElideRight, Qt::AlignRight | Qt::AlignVCenter, {141, 20}},
      {"un\tdeux\ntrois\rquatre", Qt::ElideRight, Qt::AlignLeft | Qt::AlignTop, {200, 40}},
      {"متصفح الويب", Qt::ElideLeft, Qt::AlignRight | Qt::AlignBottom, {121, 41}},
      {"Plus haut que sa ligne", Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter, {200, 7}},
      {"", Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter, {50, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui::ElidedLabel label(QString::fromUtf8(c.text), c.mode);
    label.setFont(ui::theme::font(ui::theme::TextStyle::callout));
    label.setAlignment(c.alignment);
    ui::setTextColor(&label, Qt::white);
    label.resize(c.size);
    QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is compared.
      QPainter p(&expected);
      p.setRenderHint(QPainter::TextAntialiasing);
      p.setPen(label.palette().color(QPalette::WindowText));
      p.setFont(label.font());
      // The reference is cut with the font's own metrics to the width inside the label.
      // TextSingleLine treats tabs and returns as spaces, which is what the label must do for the
      // text containing them.
      p.drawText(label.contentsRect(), static_cast<int>(c.alignment) | Qt::TextSingleLine,
                 label.fontMetrics().elidedText(label.text(), c.mode, label.contentsRect().width()));
    }
    EXPECT_TRUE(labelPicture(label) == expected);
    // The count is read after one painting and must be the same after a second, whose pixels are
    // checked again so that the kept line is known to draw correctly.
    const int shaped = label.textLayouts();
    EXPECT_TRUE(labelPicture(label) == expected);
    EXPECT_EQ(label.textLayouts(), shaped) << "the same line is not shaped again";
  }
}

// What makes the label cut and shape its text anew, and what does not: the
// shown text stays the one its text, font, width and cut give.
TEST(TextWidgets, ElidedLabelShapesAgainOnlyWhenItsLineChanges) {
  ui::ElidedLabel label(QStringLiteral("Mémoire d'échange"));
  label.setFont(ui::theme::font(ui::theme::TextStyle::callout));
  label.resize(160, 20);
  // The font and the size are set before anything is painted, yet the count is 1 afterwards: the
  // label waits for the painting to shape its text instead of doing so at each setter.
  labelPicture(label);
  ASSERT_EQ(label.textLayouts(), 1);
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool shapes;
  };
  // The changes add up on one label, so their order matters: the narrowing and the new cut act on
  // the long text set before them, which does not fit in 70 px.
  const Change changes[] = {
      {"painted again", [] {}, false},
      {"the same text set again", [&] { label.setText(label.text()); }, false},
      {"another colour", [&] { ui::setTextColor(&label, named(Named::orange)); }, false},
      {"another alignment", [&] { label.setAlignment(Qt::AlignRight | Qt::AlignVCenter); }, false},
      {"a new text", [&] { label.setText(QStringLiteral("Mémoire vive utilisée par les applis")); }, true},
      {"narrower", [&] { label.resize(70, 20); }, true},
      {"another font", [&] { label.setFont(ui::theme::font(ui::theme::TextStyle::headline)); }, true},
      {"another cut", [&] { label.setElideMode(Qt::ElideMiddle); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const int before = label.textLayouts();
    c.apply();
    labelPicture(label);
    // Compared with the count just before the change, so one wrong step does not upset the steps
    // after it.
    EXPECT_EQ(label.textLayouts(), before + (c.shapes ? 1 : 0));
    // Checked after the changes that shape nothing too, since a text kept wrongly would show up
    // here.
    EXPECT_EQ(label.shownText(),
              label.fontMetrics().elidedText(label.text(), label.elideMode(), label.contentsRect().width()));
  }
}

}  // namespace
