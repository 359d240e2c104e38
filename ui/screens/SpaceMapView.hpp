#pragma once
// The clutter screen's space map: the totals of the three risk levels, the
// sentence that says nothing is removed here, one row per large folder with
// its reason and a bar against the largest one, and the way to the cleaning
// screen when something can go without risk.
#include "space/SpaceMap.hpp"
#include "ui/screens/FolderRows.hpp"

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ui {

class FigureLabel;

// Text on at most a number of lines, the last one cut with "…".
class ClampedText : public QWidget {
  Q_OBJECT
 public:
  ClampedText(const QString& text, int maxLines, QWidget* parent = nullptr);
  QString text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList lines(int width) const;
  QString text_;
  int maxLines_;
};

// A capsule from the leading edge, proportional to a size against the
// largest one, at least 6 wide.
class ProportionBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinimum = 6;
  ProportionBar(std::int64_t size, double largest, const QColor& color, QWidget* parent = nullptr);
  // The width of the capsule at a container width.
  static double fillWidth(std::int64_t size, double largest, double width);
  double fillWidth() const { return fillWidth(size_, largest_, width()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t size_;
  double largest_;
  QColor color_;
};

class SpaceMapRow : public space::FolderRow {
  Q_OBJECT
 public:
  SpaceMapRow(const SpaceEntry& entry, double largest, std::function<void(const SpaceEntry&)> remove,
              QWidget* parent = nullptr);
  ProportionBar* bar() const { return bar_; }

 private:
  ProportionBar* bar_;
};

class SpaceMapView : public QWidget {
  Q_OBJECT
 public:
  // `remove` asks for one folder's removal; `toCleanup` opens the cleaning screen.
  SpaceMapView(std::function<void(const SpaceEntry&)> remove, std::function<void()> toCleanup,
               QWidget* parent = nullptr);
  void setEntries(const std::vector<SpaceEntry>& entries);

  // The totals by level (safe, review, keep); nothing for a level with no entry.
  static std::array<std::optional<std::int64_t>, 3> totals(const std::vector<SpaceEntry>& entries);

  // What the view shows, for tests.
  QString legendTotal(SpaceRisk::Level level) const;
  const std::vector<SpaceMapRow*>& rows() const { return rows_; }
  QAbstractButton* cleanupButton() const { return cleanup_; }

 private:
  std::function<void(const SpaceEntry&)> remove_;
  std::array<FigureLabel*, 3> legendTotals_{};
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  std::vector<SpaceMapRow*> rows_;
  QAbstractButton* cleanup_;
};

}  // namespace ui
