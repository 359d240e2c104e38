#pragma once
// Tab in reading order. The controls of a view are visited as a reader
// reads them: in each container, what lies above comes first, and of
// pieces side by side the left one, each piece read through before the
// next (so a column is read down before the column beside it). The order
// follows the layout as it is now, so columns that stack in a narrow window
// are read one after the other.
#include <QRect>

#include <vector>

class QWidget;

namespace ui {

// A control whose parts take the focus one after another, such as a
// painted list whose rows hold buttons: Tab walks its parts before leaving.
class FocusParts {
 public:
  virtual ~FocusParts() = default;
  // The number of parts that take the focus now.
  virtual int focusPartCount() const = 0;
  // The part that has the focus (-1: none yet).
  virtual int focusPart() const = 0;
  // Gives the focus to part `index` (-1: to no part); the control shows it.
  virtual void setFocusPart(int index) = 0;
  // Where part `index` lies in the control.
  virtual QRect focusPartRect(int index) const = 0;
};

namespace readingorder {

// The controls of `root` that Tab stops at, in reading order: shown,
// enabled, taking the focus by Tab, and not a scrolled column itself.
std::vector<QWidget*> controls(QWidget* root);

// Moves the keyboard focus to the next (or previous) control of `root`
// after the focused one (its next part first, for a control with parts),
// wrapping round, and scrolls it into view. From a focus the user did not
// place, it starts at the first (or last) control. False when `root` has
// no control.
bool step(QWidget* root, bool next);

// Scrolls every column holding `widget` (or its part `part`, in the
// widget's coordinates) so that it is in view.
void reveal(QWidget* widget, const QRect& part = QRect());

}  // namespace readingorder
}  // namespace ui
