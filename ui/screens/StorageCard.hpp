#pragma once
// The storage screen's volume card: the volume's name, the measuring state
// and age of the last measure, free and total space, the bar by type, the
// space the system can free by itself when it is large, and the legend of
// the types on glass cells.
#include "space/StorageScanner.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Spinner.hpp"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QLabel;

namespace ui {

class Spinner;
class TypeBar;

// The legend: glass cells in as many columns of at least 230 as fit.
class StorageLegend : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumnMinimum = 230;
  static constexpr int kColumnSpacing = 12;
  static constexpr int kRowSpacing = 10;

  explicit StorageLegend(QWidget* parent = nullptr);
  void setSlices(const std::vector<StorageSlice>& slices);
  // Columns at a width.
  static int columnsFor(int width);
  const std::vector<QWidget*>& cells() const { return cells_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int cellHeight() const;
  void place();
  std::vector<QWidget*> cells_;
};

class StorageCard : public Card {
  Q_OBJECT
 public:
  explicit StorageCard(QWidget* parent = nullptr);
  // Shows a report, the measuring flag and the date of the measure;
  // `now` dates the relative text.
  void display(const StorageReport& report, bool loading, const std::optional<std::chrono::sys_seconds>& date,
            std::chrono::system_clock::time_point now);

  // What the card shows, for tests.
  bool spinnerShown() const;
  QString dateText() const;  // empty when hidden
  QString capacityText() const;
  QString purgeableText() const;  // empty when hidden
  TypeBar* bar() const { return bar_; }
  StorageLegend* legend() const { return legend_; }

 private:
  Spinner* spinner_;
  QLabel* date_;
  FigureLabel* capacity_;
  TypeBar* bar_;
  WrapLabel* purgeable_;
  StorageLegend* legend_;
  std::vector<StorageSlice> shownSlices_;
};

}  // namespace ui
