#pragma once
// The keyboard focus ring: one look for every control of the program's
// windows. The control that has the keyboard focus is circled by a ring
// drawn just outside its edge (by one follower for the whole application,
// in the control's parent, so no control paints its own); it follows the
// control when a column scrolls it. Only a control is ringed: a container
// that holds the focus without taking it by itself (the window's content)
// gets none. The ring shows once the keyboard is used and hides at the next
// mouse press, as on every desktop. A control tells the ring its outline (a
// rounded rectangle of 7 unless it says otherwise); a control whose parts
// take the focus one after another (a painted list) tells which part has it.
#include "ui/foundation/Glass.hpp"

#include <QColor>
#include <QRect>

#include <Qt>

class QPainter;
class QWidget;

namespace ui::focusring {

// The gap between the control's edge and the ring, and the ring's width.
inline constexpr double kGap = 1.5;
inline constexpr double kWidth = 2.5;

QColor color();

// The ring around `edge` (the control's outline), in a painter of the
// control's parent.
void paint(QPainter& painter, const QRectF& edge, const GlassShape& shape);

// The outline the ring follows around `control`.
void setShape(QWidget* control, const GlassShape& shape);
GlassShape shapeOf(const QWidget* control);

// The part of `control` that has its focus (in the control's coordinates),
// with the outline of that part; an empty rectangle: the whole control.
void setPart(QWidget* control, const QRect& part, const GlassShape& shape = GlassShape::rounded(5));

// `holder` takes the keyboard only to keep it from the controls it covers
// (no control of its own): no ring is drawn around it.
void setNoRing(QWidget* holder);

// Rings are drawn in this window (the main window, the confirmations).
void watch(QWidget* window);

// The ring is drawn right now around `control`.
bool shownOn(const QWidget* control);

// The focused control was placed there by the user (Tab, a click, a
// shortcut) rather than by the window's own first choice.
bool placedByUser(const QWidget* control);

// Gives the keyboard focus to `control` as a place the user reached, so Tab
// goes on from there: a step of Tab, the open section's row once the
// section changed, a control of the screen in use once the one that had
// the focus went away. In a window that is not active it is where the
// focus returns.
void giveFocus(QWidget* control, Qt::FocusReason reason = Qt::OtherFocusReason);

}  // namespace ui::focusring
