/*
 * Formats byte counts for display and tells paths inside the home folder from paths outside it.
 */
#include "ui/foundation/SizesAndPaths.hpp"

#include "engine/Files.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"

namespace ui {

QString sizeText(std::int64_t bytes) { return qs(Files::byteFormatter(bytes)); }

namespace parts {

bool underHome(const std::string& path) {
  const std::string home = services().home ? services().home() : Files::home();
  // With home "/home/a", "/home/ab/x" fails on the slash and "/home/a/" on the length.
  return path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/';
}

}  // namespace parts
}  // namespace ui
