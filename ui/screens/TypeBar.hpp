#pragma once
// The storage card's bar: one segment per type of used space, in the
// report's order, on a white track that stands for the free space. Each
// segment is proportional to its size against the volume's capacity and at
// least 2 wide; when the minimums, the gaps or types counted twice (a folder
// on another volume) would carry the segments past the track, the parts
// above the minimums are scaled down so the bar always stays on its track.
#include "space/StorageScanner.hpp"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace ui {

class TypeBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 26;
  static constexpr double kSpacing = 2;
  static constexpr double kMinimum = 2;

  explicit TypeBar(QWidget* parent = nullptr);
  void setReport(const StorageReport& report);

  struct Segment {
    QRectF rect;
    QString tip;  // "<name> : <size>"
  };
  // The segments at the current width.
  std::vector<Segment> segments() const;
  // The widths of the segments for these sizes on a track `width` wide.
  static std::vector<double> widths(const std::vector<std::int64_t>& sizes, std::int64_t total, double width);

  QSize sizeHint() const override { return {200, kHeight}; }
  QSize minimumSizeHint() const override { return {40, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  StorageReport report_;
};

}  // namespace ui
