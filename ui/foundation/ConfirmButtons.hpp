#pragma once
// The two buttons of a confirmation. "Annuler" is the default and Escape
// button. Return activates the focused button, and the filled look always
// lies on the button Return activates: on "Annuler" at first, on the other
// button while the focus is on it. The destructive button reads in red
// while it is plain and fills with red when it is the one Return presses.
// Once the confirmation closes, the window it covers has the keyboard back.
class QMessageBox;
class QPushButton;

namespace ui {

void setConfirmButtons(QMessageBox* box, QPushButton* destructive, QPushButton* cancel);

// The look a button has now: filled (the one Return activates) or plain.
bool looksDefault(const QPushButton* button);

}  // namespace ui
