#pragma once
// The applications opened when the user logs in (here the desktop's autostart
// entries), listed and removed. Nothing is cached.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct LoginApp {
  std::string name;  // the item's name; its identity in lists
  std::string path;  // the program it opens (a design path, or a bare name not found)

  const std::string& id() const { return name; }
  bool operator==(const LoginApp&) const = default;
};

template <>
struct std::hash<LoginApp> {
  std::size_t operator()(const LoginApp& app) const noexcept {
    std::size_t h = std::hash<std::string>{}(app.name);
    return h ^ (std::hash<std::string>{}(app.path) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

namespace LoginItems {

// The current login items in the order of their entry file names. Never
// fails: what cannot be read is left out.
std::vector<LoginApp> list();

// Removes the one login item with both this name and this path: the user's
// entry is deleted, a system entry is hidden by a user entry. Journals
// "login_item_removed" {"name", "path", "error"} every time; true on success.
bool remove(const LoginApp& app);

}  // namespace LoginItems
