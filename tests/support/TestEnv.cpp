#include "support/TestEnv.hpp"

#include "engine/Journal.hpp"
#include "platform/Paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

namespace {
std::optional<std::string> getenvOpt(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}
void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}
}  // namespace

TestEnv::TestEnv() : oldHome_(getenvOpt("HOME")), oldRoot_(getenvOpt("ZELVAN_SYSROOT")) {
  std::string tmpl = platform::tempDir() + "/zelvan-test-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
    std::abort();
  }
  base_ = platform::resolve(made);
  home_ = base_ + "/home";
  root_ = base_ + "/root";
  std::filesystem::create_directories(home_);
  std::filesystem::create_directories(root_);
  setenv("HOME", home_.c_str(), 1);
  setenv("ZELVAN_SYSROOT", root_.c_str(), 1);
}

TestEnv::~TestEnv() {
  Journal::flush();
  restore("HOME", oldHome_);
  restore("ZELVAN_SYSROOT", oldRoot_);
  std::error_code ec;
  // Make everything writable again so that permission fixtures can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           base_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(base_, ec);
}

std::string TestEnv::inHome(const std::string& rel) const { return platform::join(home_, rel); }

std::string TestEnv::inRoot(const std::string& rel) const { return platform::join(root_, rel); }

bool homeIsThrowaway() {
  const char* h = std::getenv("HOME");
  if (h == nullptr) return false;
  std::string home = platform::resolve(h);
  std::string tmp = platform::resolve(platform::tempDir());
  return home != tmp && platform::isInside(home, tmp);
}

}  // namespace testsupport
