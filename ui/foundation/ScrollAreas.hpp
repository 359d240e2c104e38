#pragma once
// The scroll areas of the screens: vertical, no frame, no fill, so the
// window shows through, and a thin bar of their own.
class QScrollArea;
class QScrollBar;
class QVBoxLayout;
class QWidget;

namespace ui {

// A see-through scroll area around `content` (which takes the area's
// width), or empty until setScrollContent() fills it.
// The thin see-through bar of every scrolled list.
void glassScrollBar(QScrollBar* bar);

QScrollArea* transparentScrollArea(QWidget* content = nullptr, QWidget* parent = nullptr);
// Puts `content` in such an area; its background stays off.
void setScrollContent(QScrollArea* area, QWidget* content);

// The content of a list keeps kScrollRoom free on its right for the bar.
inline constexpr int kScrollRoom = 12;
// A scroll view of cards 10 apart from the top; `cards` receives the
// column's layout (its last item is the stretch under the cards).
QScrollArea* cardList(QWidget* parent, QVBoxLayout*& cards);
// `widget` in a holder that keeps the same room on its right, so a card
// above or below a list lines up with the list's cards.
QWidget* alignedWithList(QWidget* widget, QWidget* parent);

}  // namespace ui
