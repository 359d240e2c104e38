#pragma once
// Finding and answering the dialogs a screen opens (window-modal, opened
// with open(), so the test goes on while they show).
#include <QString>
#include <QStringList>

class QDialog;
class QMessageBox;

namespace uitest {

// Delivers posted events, deferred deletions included.
void settle();

// The visible message box opened last, or null.
QMessageBox* openMessageBox();
// The visible dialog (a message box or any other) opened last, or null.
QDialog* openDialog();

// The texts of a message box's buttons, in their order on screen.
QStringList buttonTexts(QMessageBox* box);
// The text of its default and of its Escape button.
QString defaultButtonText(QMessageBox* box);
QString escapeButtonText(QMessageBox* box);

// Clicks the button with exactly this text; false when there is none.
bool answer(QMessageBox* box, const QString& buttonText);
// Presses Escape or Return in the dialog.
void pressEscape(QDialog* dialog);
void pressReturn(QDialog* dialog);

}  // namespace uitest
