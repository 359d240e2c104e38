#pragma once
// Replacing a child widget as a whole when its content changes.
class QBoxLayout;
class QWidget;

namespace ui {

// Takes `widget` off the screen now and deletes it once back in the event
// loop: hidden, then out of its parent (and so of the parent's layout and
// child lists), then deleted later. For a widget that may hold the control
// whose signal is being handled: Qt goes on using that control after the
// slot returns (a menu emits the chosen text after the chosen row).
void discardLater(QWidget* widget);

namespace parts {

// A fresh widget takes the place of `old` in `layout` (or is added at its
// end when `old` is null or not in it); `old` is hidden and taken out of
// its parent at once and deleted once back in the event loop, so it may
// hold the control whose signal asked for the change.
QWidget* replaceWidget(QBoxLayout* layout, QWidget* old, QWidget* fresh);

// Puts `fresh` in the place of the content `old` in `layout` (stretched);
// when both are scroll areas the new one keeps the old one's position. The
// old content goes as with replaceWidget().
QWidget* swapContent(QBoxLayout* layout, QWidget* old, QWidget* fresh);

}  // namespace parts
}  // namespace ui
