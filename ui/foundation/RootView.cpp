#include "ui/foundation/RootView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/TopBanners.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

RootView::RootView(Store& store, ScreenFactory factory, QWidget* parent)
    : QWidget(parent), store_(store), factory_(std::move(factory)) {
  aurora_ = new AuroraBackground(theme::tint(sections::tint(store_.section())), this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 0, 12);
  row->setSpacing(0);
  sidebar_ = new Sidebar(store_, this);
  row->addWidget(sidebar_);
  detail_ = new QWidget(this);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(18, 30, 30, 30);
  banners_ = new TopBanners(detail_);
  column->addWidget(banners_);
  row->addWidget(detail_, 1);
  aurora_->lower();
  connect(&store_, &Store::sectionChanged, this, &RootView::showSection);
  showSection();
}

RootView::~RootView() = default;

void RootView::setLive(bool live) {
  if (live_ == live) return;
  live_ = live;
  if (screen_ && isVisible()) live_ ? screen_->appeared() : screen_->disappeared();
}

void RootView::showSection() {
  if (screen_) {
    if (live_ && isVisible()) screen_->disappeared();
    delete screen_.data();
  }
  aurora_->setTint(theme::tint(sections::tint(store_.section())));
  screen_ = factory_ ? factory_(store_.section(), store_) : nullptr;
  if (!screen_) return;
  static_cast<QVBoxLayout*>(detail_->layout())->addWidget(screen_, 1);
  if (live_ && isVisible()) screen_->appeared();
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  aurora_->setGeometry(rect());
}

void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (live_ && screen_) screen_->appeared();
}

void RootView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (live_ && screen_) screen_->disappeared();
}

}  // namespace ui
