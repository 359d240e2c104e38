#pragma once
// The one line a list shows in its place when it has nothing to list, in
// the secondary style, cut with "…" when the column is narrow. Tests find
// it by its object name "emptyLine".
#include "ui/foundation/Labels.hpp"

namespace ui {

ElidedLabel* emptyLine(const QString& text, QWidget* parent = nullptr);

}  // namespace ui
