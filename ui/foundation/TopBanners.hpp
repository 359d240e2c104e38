#pragma once
// The banners above every screen: the offer of the program's own update.
#include <QWidget>

namespace ui {

class TopBanners : public QWidget {
  Q_OBJECT
 public:
  explicit TopBanners(QWidget* parent = nullptr);
};

}  // namespace ui
