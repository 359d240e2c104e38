#pragma once
// The sidebar's free-space gauge of the system volume: "Stockage", the free
// space and a bar of the used fraction, from the last performance sample.
// A click anywhere on it opens the storage screen.
#include "monitor/SystemMonitor.hpp"

#include <QAbstractButton>
#include <QColor>

class Store;

namespace ui {

class DiskGauge : public QAbstractButton {
  Q_OBJECT
 public:
  // The bar turns orange above this used fraction.
  static constexpr double kWarning = 0.85;

  explicit DiskGauge(Store& store, QWidget* parent = nullptr);

  // 1 − free ÷ total when the total is above 0, else 0, within 0…1.
  static double usedFraction(const monitor::SystemSnapshot& snapshot);
  // Orange above kWarning, else indigo.
  static QColor barTint(double fraction);
  // "<free> libres".
  QString freeText() const;
  double fraction() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Store& store_;
};

}  // namespace ui
