#pragma once
// Columns side by side while the row is wide enough for each of them at
// the width it needs beside the others; in a narrower row they stack, one
// under the other at the row's full width, in the same order. So no card
// ever leaves the detail column of a small window.
#include <QWidget>

#include <vector>

namespace ui {

class ColumnsRow : public QWidget {
  Q_OBJECT
 public:
  // `equalHeights`: side by side, every column takes the row's height
  // (cards of one row line up); else each keeps its own, at the top.
  explicit ColumnsRow(int spacing, bool equalHeights, QWidget* parent = nullptr);

  // Adds a column. `beside` is the least width it needs beside the others
  // (0: its minimum width). Side by side, a column of `stretch` 0 is that
  // wide (its preferred width when 0); the others share what is left by
  // their stretch. Stacked, every column is as wide as the row.
  void addColumn(QWidget* column, int stretch = 1, int beside = 0);

  bool stacked() const { return stacked_; }
  bool stacksAt(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Column {
    QWidget* widget;
    int stretch;
    int beside;
  };
  std::vector<Column> shown() const;
  std::vector<int> widths(const std::vector<Column>& columns, int width) const;
  void place();

  int spacing_;
  bool equalHeights_;
  bool stacked_ = false;
  std::vector<Column> columns_;
};

}  // namespace ui
