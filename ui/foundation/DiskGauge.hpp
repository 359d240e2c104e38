#pragma once
// The sidebar's free-space gauge of the system volume.
#include <QWidget>

class Store;

namespace ui {

class DiskGauge : public QWidget {
  Q_OBJECT
 public:
  explicit DiskGauge(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
