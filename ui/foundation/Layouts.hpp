#pragma once
// Small layout pieces: a column with no margins, the thin line between
// rows, and a header row whose trailing control drops under the title when
// the row is too narrow for both.
#include <QWidget>

class QVBoxLayout;

namespace ui {

// A one-pixel line in white at `alpha`, as wide as its room.
QWidget* divider(QWidget* parent, double alpha = 0.1);

namespace parts {

// A column layout with no margins and the given spacing on `widget`.
QVBoxLayout* column(QWidget* widget, int spacing);

}  // namespace parts

// A title and a control on one line; when the width cannot hold both, the
// control goes under the title (left-aligned) instead of overlapping it.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  WrapRow(QWidget* leading, QWidget* trailing, int spacing = 8, QWidget* parent = nullptr);
  bool wraps() const { return wrapped_; }
  bool wrapsAt(int width) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void place();
  QWidget* leading_;
  QWidget* trailing_;
  int spacing_;
  bool wrapped_ = false;
};

}  // namespace ui
