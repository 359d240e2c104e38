#pragma once
// Sizes and paths as the screens show them.
#include <QString>

#include <cstdint>
#include <string>

namespace ui {

// A size as the byte formatter writes it.
QString sizeText(std::int64_t bytes);

namespace parts {

// True when `path` lies under the home folder (the home followed by "/"):
// such items go through the ordinary removal, any other through the
// administrator road.
bool underHome(const std::string& path);

}  // namespace parts
}  // namespace ui
