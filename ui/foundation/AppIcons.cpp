#include "ui/foundation/AppIcons.hpp"

#include "ui/foundation/Symbols.hpp"

namespace ui {

QPixmap AppIcons::icon(const std::string&, int size, QObject*, std::function<void()>) { return generic(size); }

QPixmap AppIcons::generic(int size) { return QPixmap(size, size); }

}  // namespace ui
