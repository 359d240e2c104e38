#pragma once
// The glass sidebar: the product's header, the twelve sections with the
// sliding highlight, the free-space gauge, the disk-access badge, the
// journal row and the lifetime total.
#include <QWidget>

class Store;

namespace ui {

class Sidebar : public QWidget {
  Q_OBJECT
 public:
  explicit Sidebar(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
