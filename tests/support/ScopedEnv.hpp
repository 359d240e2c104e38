#pragma once
// Sets (or clears) one environment variable for the life of the object.
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The desktop's autostart folders at their defaults (under the throw-away
// home and system root), the desktop named GNOME, and a PATH of /usr/bin and
// /bin (looked up under the system root).
struct AutostartDefaults {
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv dirs{"XDG_CONFIG_DIRS", std::nullopt};
  ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::string("ubuntu:GNOME")};
  ScopedEnv path{"PATH", std::string("/usr/bin:/bin")};
};

}  // namespace testsupport
