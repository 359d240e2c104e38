#include "ui/foundation/OnboardingView.hpp"

namespace ui {

OnboardingView::OnboardingView(QWidget* parent) : QDialog(parent) {}

}  // namespace ui
