// --icon FOLDER: the product's icon set, drawn in code. Painting into a
// picture needs no display and no application object; nothing is printed.
#include "shell/Reports.hpp"

#include "ui/foundation/ZelvanIcon.hpp"

namespace CLI {

void icon(const std::string& folder) {
  ZelvanIcon::writeIconset(folder, AppIcon::accent(), ZelvanIcon::Glyph::clean);
}

}  // namespace CLI
