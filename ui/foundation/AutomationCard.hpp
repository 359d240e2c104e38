#pragma once
// The card of the two automation switches: the weekly cleaning and the
// menu-bar extra at log-in.
#include <QWidget>

namespace ui {

class AutomationCard : public QWidget {
  Q_OBJECT
 public:
  explicit AutomationCard(QWidget* parent = nullptr);
};

}  // namespace ui
