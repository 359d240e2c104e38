#pragma once
// The screen of every section, for the root view.
#include "ui/foundation/Screen.hpp"

namespace ui::screens {

// A new screen for `section`, bound to `store`.
Screen* make(Section section, Store& store);

// `make` as the root view's factory.
ScreenFactory factory();

}  // namespace ui::screens
