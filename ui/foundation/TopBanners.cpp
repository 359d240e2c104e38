#include "ui/foundation/TopBanners.hpp"

namespace ui {

TopBanners::TopBanners(QWidget* parent) : QWidget(parent) { hide(); }

}  // namespace ui
