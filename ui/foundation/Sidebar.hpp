#pragma once
// The glass sidebar: the product's header, the twelve sections with the
// sliding highlight, the free-space gauge, the disk-access badge, the
// journal row and the lifetime total.
#include "ui/foundation/Glass.hpp"

class QPushButton;
class Store;

namespace ui {

class DiskAccessBadge;
class DiskGauge;
class SectionList;
class TotalFigure;

class Sidebar : public GlassSurface {
  Q_OBJECT
 public:
  explicit Sidebar(Store& store, QWidget* parent = nullptr);

  // A live sidebar (the main window's) takes a first performance sample the
  // first time it is shown; one that is not live only draws (pictures).
  void setLive(bool live);
  bool live() const { return live_; }

  SectionList* list() const { return list_; }
  DiskAccessBadge* badge() const { return badge_; }
  QPushButton* journalButton() const { return journal_; }
  // The lifetime total as shown.
  QString totalText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sampleOnce();

  Store& store_;
  bool live_ = false;
  bool sampled_ = false;
  SectionList* list_ = nullptr;
  DiskGauge* gauge_ = nullptr;
  DiskAccessBadge* badge_ = nullptr;
  QPushButton* journal_ = nullptr;
  TotalFigure* total_ = nullptr;
};

}  // namespace ui
