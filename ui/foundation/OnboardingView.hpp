#pragma once
// The first-run sheet: two steps (disk access, then the assistant).
#include <QDialog>

namespace ui {

class OnboardingView : public QDialog {
  Q_OBJECT
 public:
  explicit OnboardingView(QWidget* parent = nullptr);
};

}  // namespace ui
