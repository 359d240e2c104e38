/*
 * Checks the question asked before a removal, from its wording to the button that Return presses.
 * The wording is first tested as a plain function of the message and the deletion mode. The later
 * tests open real dialogs over a widget, answer them as a user would by button or key, and count
 * in a callback how often the action ran. The deletion mode comes from a stored setting, so the
 * tests that depend on it create a test environment and set the value before they open the dialog.
 */
#include "ui/foundation/Card.hpp"
#include "ui/foundation/ConfirmButtons.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Confirmation.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"

#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Holds both things that permanent mode changes: the plural form, which is reworded, and the
// sentence about recovery, which is removed.
const QString kTrashMessage = QStringLiteral(
    "Les fichiers cochés dans Nettoyage partent à la Corbeille. Tu peux les récupérer tant qu'elle n'est pas vidée.");

TEST(ConfirmModifier, WordingFollowsTheDeletionMode) {
  const QString off = QStringLiteral("Envoyer à la Corbeille ?");
  const QString on = QStringLiteral("Supprimer définitivement ?");
  // In permanent mode "partent à la Corbeille" becomes "seront supprimés définitivement" wherever
  // it occurs, and "part à la Corbeille" becomes "sera supprimé définitivement". The match
  // respects case, so "Part" is left alone. The closing sentence is added with its leading space
  // even when nothos was reworded, which is why an empty message gives a text that begins with a
  // space.
  const struct {
    const char* what;
    QString message;
    bool permanent;
    QString title, text, confirm;
  } cases[] = {
      {"off: shown as given, recovery sentence kept", kTrashMessage, false, off, kTrashMessage,
       "Envoyer à la Corbeille"},
      {"on: plural reworded, recovery sentence removed", kTrashMessage, true, on,
       "Les fichiers cochés dans Nettoyage seront supprimés définitivement. Ce sera irréversible.",
       "Supprimer définitivement"},
      {"on: both plural forms reworded", "A partent à la Corbeille, B partent à la Corbeille.", true, on,
       "A seront supprimés définitivement, B seront supprimés définitivement. Ce sera irréversible.",
       "Supprimer définitivement"},
      {"on: singular", "« photo.jpg » part à la Corbeille.", true, on,
       "« photo.jpg » sera supprimé définitivement. Ce sera irréversible.", "Supprimer définitivement"},
      {"on: a capital P is not reworded", "Part à la Corbeille.", true, on,
       "Part à la Corbeille. Ce sera irréversible.", "Supprimer définitivement"},
      {"on: neither form", "Trois dossiers.", true, on, "Trois dossiers. Ce sera irréversible.",
       "Supprimer définitivement"},
      {"on: empty message", "", true, on, " Ce sera irréversible.", "Supprimer définitivement"},
  };
  for (const auto& c : cases) {
    const ui::ConfirmWording w = ui::confirmWording(c.message, c.permanent);
    EXPECT_EQ(w.title, c.title) << c.what;
    EXPECT_EQ(w.message, c.text) << c.what;
    EXPECT_EQ(w.confirm, c.confirm) << c.what;
    EXPECT_EQ(w.cancel, QStringLiteral("Annuler")) << c.what;
  }
}

struct Screen {
  QWidget widget;
  int runs = 0;
  // Declared last because it takes the address of the widget and its action changes the counter.
  // Members are destroyed in reverse order, so it also goes before the widget it points to.
  ui::ConfirmModifier confirm{&widget, [this] { ++runs; }};
};

// The name is the one Qt gives its own label for the informative text. When there is no such label
// the result is an empty string, so a comparison fails instead of the test crashing.
QString informative(QMessageBox* box) {
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  return label != nullptr ? label->text() : QString();
}

TEST(ConfirmModifier, OnlyTheDestructiveButtonRunsTheActionOnce) {
  testsupport::TestEnv env;
  // Fixes the label of the confirming button, which the last way of answering looks up by its
  // text.
  platform::defaults::set("permanentDelete", false);
  Screen screen;
  screen.widget.show();

  const struct {
    const char* what;
    std::function<void(QMessageBox*)> answer;
    int runs;
  } ways[] = {
      {"Annuler", [](QMessageBox* b) { uitest::answer(b, QStringLiteral("Annuler")); }, 0},
      {"Escape", [](QMessageBox* b) { uitest::pressEscape(b); }, 0},
      {"Return (Annuler is the default)", [](QMessageBox* b) { uitest::pressReturn(b); }, 0},
      {"confirm", [](QMessageBox* b) { uitest::answer(b, QStringLiteral("Envoyer à la Corbeille")); }, 1},
  };
  for (const auto& way : ways) {
    // The same modifier serves all four rounds, so each one also shows that it can be opened again
    // after being closed. Only the counter starts afresh.
    screen.runs = 0;
    screen.confirm.present(kTrashMessage);
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr) << way.what;
    EXPECT_TRUE(screen.confirm.isPresented());
    // A window modal dialog blocks the window it belongs to and not the rest of the application.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Return and Escape must both lead to the harmless answer, so the default button and the
    // escape button are the same one.
    EXPECT_EQ(uitest::defaultButtonText(box), QStringLiteral("Annuler"));
    EXPECT_EQ(uitest::escapeButtonText(box), QStringLiteral("Annuler"));
    way.answer(box);
    EXPECT_EQ(screen.runs, way.runs) << way.what;
    EXPECT_FALSE(screen.confirm.isPresented()) << way.what;
    EXPECT_EQ(uitest::openMessageBox(), nullptr) << way.what;
  }
}

TEST(ConfirmModifier, TheDeletionModeIsReadWhenTheDialogOpens) {
  testsupport::TestEnv env;
  Screen screen;
  screen.widget.show();
  // Absent means permanent deletion.
  screen.confirm.present(kTrashMessage);
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Supprimer définitivement ?"));
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  // The main text carries only the question; the reworded message is in the informative text below
  // it.
  EXPECT_EQ(informative(box),
            QStringLiteral("Les fichiers cochés dans Nettoyage seront supprimés définitivement. Ce sera irréversible."));
  EXPECT_EQ(uitest::buttonTexts(box).size(), 2);
  EXPECT_TRUE(uitest::buttonTexts(box).contains(QStringLiteral("Supprimer définitivement")));
  // A second ask while open leaves the open dialog alone.
  screen.confirm.present(QStringLiteral("Autre."));
  EXPECT_EQ(uitest::openMessageBox(), box);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Supprimer définitivement")));
  // The action ran once for two calls of present: the second request was neither queued nor merged
  // into the open dialog.
  EXPECT_EQ(screen.runs, 1);

  // The setting changes while the modifier lives on, so the new title below can only appear if the
  // mode is read at each opening and not once at construction.
  platform::defaults::set("permanentDelete", false);
  screen.confirm.present(QStringLiteral("<b>photo</b> & co part à la Corbeille."));
  box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Envoyer à la Corbeille ?"));
  // Markup in a name is shown as it is written.
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), QStringLiteral("<b>photo</b> & co part à la Corbeille."));
  uitest::answer(box, QStringLiteral("Annuler"));
  // The counter is not reset in this test, so it stays at 1 after the cancel.
  EXPECT_EQ(screen.runs, 1);
}

TEST(ConfirmModifier, PictureOfTheOpenDialogPassesTheAudit) {
  testsupport::TestEnv env;
  for (bool permanent : {true, false}) {
    platform::defaults::set("permanentDelete", permanent);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ui::Header(Section::cleanup, QStringLiteral("Caches, journaux et restes d'applis.")));
    column->addWidget(new ui::Card(new ui::WrapLabel(QStringLiteral("12 éléments cochés.")), nullptr));
    auto window = uitest::window(content);
    int runs = 0;
    ui::ConfirmModifier confirm(window.get(), [&runs] { ++runs; });
    // The window gets its size before the dialog opens over it.
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    confirm.present(kTrashMessage);
    const auto problems = uitest::pictures(window.get(), "confirm", permanent ? "permanent" : "trash");
    for (const auto& p : problems) ADD_FAILURE() << p;
    // The dialog is closed while the modifier, the counter and the window still exist, since they
    // are local to this round of the loop.
    uitest::answer(uitest::openMessageBox(), QStringLiteral("Annuler"));
    EXPECT_EQ(runs, 0);
  }
}

// The button of a dialog with this text.
QPushButton* buttonOf(QMessageBox* box, const QString& text) {
  // The text must match exactly. No match gives null, so callers check the result before using it.
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

// The colour a button is filled with, from a picture of its dialog: a pixel
// inside its edge, beside its text.
QColor fillOf(QMessageBox* box, QPushButton* button) {
  const QImage picture = box->grab().toImage();
  // The point lies 5 px in from the left edge at half the height, translated from the button to
  // the dialog. These are widget coordinates, which equal the picture's pixels at a device pixel
  // ratio of 1.
  return picture.pixelColor(button->mapTo(box, QPoint(5, button->height() / 2)));
}
// The channel must be strong and also lead the opposite one by more than 60. White or a light grey
// such as (200, 200, 200) passes the first test but fails the second, so an unfilled button does
// not count as blue.
bool filledBlue(const QColor& c) { return c.blue() > 150 && c.blue() > c.red() + 60; }
bool filledRed(const QColor& c) { return c.red() > 150 && c.red() > c.blue() + 60; }

// Return presses the focused button; the filled look is on the button that
// Return presses: "Annuler" at first, the other one while it has the focus.
TEST(ConfirmButtons, ReturnPressesTheFocusedButtonAndTheFilledLookFollowsIt) {
  testsupport::TestEnv env;
  platform::defaults::set("permanentDelete", false);
  // Both ways of asking go through the same checks. Each entry opens its dialog, returns it still
  // open and adds to the caller's counter when the action runs.
  const struct {
    const char* what;
    std::function<QMessageBox*(QWidget*, int&)> open;
    QString destructive;
  } dialogs[] = {
      {"a removal",
       [](QWidget* over, int& runs) {
         // Created with new because the dialog is answered after this function has returned; a
         // local modifier would be gone by then.
         auto* confirm = new ui::ConfirmModifier(over, [&runs] { ++runs; });
         confirm->present(kTrashMessage);
         return uitest::openMessageBox();
       },
       QStringLiteral("Envoyer à la Corbeille")},
      {"another action",
       [](QWidget* over, int& runs) {
         return ui::askFirst(over, QStringLiteral("Arrêter « Éditeur » ?"), QStringLiteral("Des documents peuvent être perdus."),
                             QStringLiteral("Arrêter"), [&runs] { ++runs; });
       },
       QStringLiteral("Arrêter")},
  };
  for (const auto& d : dialogs) {
    for (bool moveFocus : {false, true}) {
      SCOPED_TRACE(std::string(d.what) + (moveFocus ? ", focus moved" : ""));
      QWidget screen;
      screen.resize(700, 400);
      screen.show();
      // Keyboard focus is only reported in an active window, so both the screen and the dialog are
      // waited for before hasFocus is asked.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
      int runs = 0;
      QMessageBox* box = d.open(&screen, runs);
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowActive(box));
      QPushButton* cancel = buttonOf(box, QStringLiteral("Annuler"));
      QPushButton* other = buttonOf(box, d.destructive);
      ASSERT_NE(cancel, nullptr);
      ASSERT_NE(other, nullptr);
      uitest::settle();
      EXPECT_TRUE(cancel->hasFocus());
      EXPECT_TRUE(cancel->isDefault());
      EXPECT_TRUE(ui::looksDefault(cancel));
      EXPECT_FALSE(ui::looksDefault(other));
      EXPECT_TRUE(filledBlue(fillOf(box, cancel)));
      EXPECT_FALSE(filledRed(fillOf(box, other)));
      if (moveFocus) {
        // Tab goes to whichever widget has the focus at that step. Six presses at most, so a
        // dialog that never hands over the focus fails the check below instead of looping for
        // ever.
        for (int i = 0; i < 6 && !other->hasFocus(); ++i) QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        uitest::settle();
        ASSERT_TRUE(other->hasFocus());
        // Three things must move together: the default flag, the look the code reports and the
        // colour actually painted. The button left behind has to lose all of them.
        EXPECT_TRUE(other->isDefault());
        EXPECT_FALSE(cancel->isDefault());
        EXPECT_TRUE(ui::looksDefault(other));
        EXPECT_FALSE(ui::looksDefault(cancel));
        EXPECT_TRUE(filledRed(fillOf(box, other)));
        EXPECT_FALSE(filledBlue(fillOf(box, cancel)));
        box->grab().save(uitest::picturesFolder() + QStringLiteral("/confirm-focus-moved.png"));
      }
      uitest::pressReturn(box);
      // The same key gives both results: it cancels while the focus is where it began, and runs
      // the action once after the focus has moved.
      EXPECT_EQ(runs, moveFocus ? 1 : 0);
      EXPECT_EQ(uitest::openMessageBox(), nullptr);
    }
  }
}

}  // namespace
