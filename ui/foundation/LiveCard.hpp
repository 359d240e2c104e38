#pragma once
// A card with a live figure and its chart of the last samples.
#include <QWidget>

namespace ui {

class LiveCard : public QWidget {
  Q_OBJECT
 public:
  explicit LiveCard(QWidget* parent = nullptr);
};

}  // namespace ui
