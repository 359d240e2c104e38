#pragma once
// The keys that use the focused control, the same in every window of the
// program, as on every desktop: Return, Enter and Space press the focused
// button (a sidebar row, a glass or large button, a segment, a tab, a
// symbol button); a switch or a tick box changes on Space only, so Return
// never flips a setting by accident. Qt's push buttons press on Return only
// in dialogs and Space is left to the controls themselves: the rule adds
// Return (and Enter) where Qt has nothing for it.
class QWidget;

namespace ui::controlkeys {

// Puts the rule in force for the whole application (once; later calls do
// nothing). The main window and the tray panel do it when they are made.
void install();

// Whether Return (or Enter) presses `control`: a button that is not a
// toggle, enabled, and not a dialog's push button (those press on Return
// by themselves).
bool returnPresses(const QWidget* control);

// Whether `control` is a toggle (a switch, a tick box, a radio button):
// Space changes it, Return does not.
bool isToggle(const QWidget* control);

}  // namespace ui::controlkeys
