#pragma once
// The sidebar's list of the twelve sections: one row per section (symbol in
// the section's tint, title), the capsule highlight behind the current row
// that slides and resizes from the old row to the new one, and the scrolling
// that keeps the current row in the middle of the visible part. Once the
// user scrolls the list, a change of its height keeps their place (scrolled
// to its end, the last row stays in full view) until the section changes.
#include "assistant/Section.hpp"
#include "ui/foundation/Motion.hpp"

#include <QAbstractButton>
#include <QImage>
#include <QScrollArea>

#include <array>

class Store;

namespace ui {

class EdgeFade;
class SectionList;

// One row: the whole rectangle reacts to clicks.
class SectionRow : public QAbstractButton {
  Q_OBJECT
 public:
  SectionRow(Section section, QWidget* parent = nullptr);
  Section section() const { return section_; }
  // The current section's row has its title in semibold.
  void setCurrent(bool current);
  bool current() const { return current_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const SectionList* list() const;
  QFont titleFont() const;
  Section section_;
  bool current_ = false;
};

class SectionList : public QScrollArea {
  Q_OBJECT
 public:
  explicit SectionList(Store& store, QWidget* parent = nullptr);

  SectionRow* row(Section section) const;
  // The section whose row carries the highlight.
  Section current() const { return current_; }
  // The highlight's frame now, in the coordinates of the rows' container.
  QRectF highlight() const;
  // The scroll position that puts the row of `section` in the middle.
  int centredScroll(Section section) const;
  // The fading of the rows at an edge where more of them wait.
  const EdgeFade* fade() const { return fade_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class SectionRows;
  void follow();
  void scrollToCurrent(bool animated);
  void paintHighlight(QPainter& painter);
  // The scrolling the list keeps when its height or its rows' height
  // changes: the open row in the middle, or where the user scrolled it.
  void keepScrolling();
  void scrolledByUser();

  // Where the scrolling stays: on the open row (the list's own place), or
  // as the user left it: at its top, at its end, or in between.
  enum class Anchor { current, start, end, kept };

  Store& store_;
  EdgeFade* fade_ = nullptr;
  Anchor anchor_ = Anchor::current;
  bool ownScroll_ = false;  // the list is moving its own scrolling
  Section current_;
  std::array<SectionRow*, 12> rows_{};
  QRectF highlight_;
  motion::Animation slide_;
  motion::Animation scroll_;
  QImage shadow_;  // the highlight's glow, for one size and tint
  QSize shadowSize_;
  QColor shadowTint_;
};

}  // namespace ui
