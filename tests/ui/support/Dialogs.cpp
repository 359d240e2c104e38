/*
 * Drives dialogs from a test much as a user would: finds the one showing, reads its buttons, then
 * clicks one or sends it a key. Looking up a dialog settles the event queue first, while clicks
 * and keys settle it afterwards, so the next check sees their effects. By then an answered dialog
 * may be gone.
 */
#include "ui/support/Dialogs.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace uitest {

void settle() {
  // Events handled in one round may post more, hence the repeats. Deferred deletions are sent
  // explicitly because processEvents leaves them waiting when no event loop runs.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

QDialog* openDialog() {
  settle();
  QDialog* last = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) last = d;
  }
  return last;
}

// Null also when the dialog found is of another kind, even if a message box is open too.
QMessageBox* openMessageBox() { return qobject_cast<QMessageBox*>(openDialog()); }

QStringList buttonTexts(QMessageBox* box) {
  QList<QAbstractButton*> buttons = box->buttons();
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  QStringList out;
  for (QAbstractButton* b : buttons) out << b->text();
  return out;
}

QString defaultButtonText(QMessageBox* box) { return box->defaultButton() ? box->defaultButton()->text() : QString(); }

QString escapeButtonText(QMessageBox* box) { return box->escapeButton() ? box->escapeButton()->text() : QString(); }

bool answer(QMessageBox* box, const QString& buttonText) {
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == buttonText) {
      b->click();
      // Settling may delete the box, so neither it nor its buttons are touched after this.
      settle();
      return true;
    }
  }
  return false;
}

namespace {
void press(QDialog* dialog, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QWidget* target = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
  QCoreApplication::sendEvent(target, &down);
  // Sent before settling, which may delete a dialog that the press closed.
  QCoreApplication::sendEvent(target, &up);
  settle();
}
}  // namespace

void pressEscape(QDialog* dialog) { press(dialog, Qt::Key_Escape); }
void pressReturn(QDialog* dialog) { press(dialog, Qt::Key_Return); }

}  // namespace uitest
