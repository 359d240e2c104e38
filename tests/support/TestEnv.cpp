/*
 * Redirects the process to a throw-away home and system root through environment variables, and
 * reads back the journal written meanwhile. The constructor saves the old values before it changes
 * them; the destructor puts them back and deletes the folder. The environment belongs to the whole
 * process, so two overlapping TestEnv objects must end in reverse order of their creation. The
 * journal readers drain the writer first, then parse the file line by line.
 */
#include "support/TestEnv.hpp"

#include "engine/Journal.hpp"
#include "platform/Paths.hpp"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testsupport {

namespace {
std::optional<std::string> getenvOpt(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}
// An unset variable is kept apart from an empty one: nullopt removes it again, while "" is set
// back as "".
void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Removes `folder` and everything in it, making its folders writable first
// so that permission fixtures can go.
void removeAll(const std::string& folder) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A folder is entered only at the next increment, so one with mode 0000 is opened up just in
    // time to be walked. Links are passed over because changing permissions would follow them out
    // of the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(folder, ec);
}
}  // namespace

TestEnv::TestEnv()
    : oldHome_(getenvOpt("HOME")), oldRoot_(getenvOpt("ZELVAN_SYSROOT")), oldModelHost_(getenvOpt("OLLAMA_HOST")),
      oldDataHome_(getenvOpt("XDG_DATA_HOME")) {
  std::string tmpl = platform::tempDir() + "/zelvan-test-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  // Going on would leave the test working in the real home, so the whole program stops.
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
  // The user's data folder (the Trash among others) is the throw-away home's.
  unsetenv("XDG_DATA_HOME");
  // A model server the machine may run is not the test's: the local model
  // is looked for where nothing listens, unless a test starts its own.
  setenv("OLLAMA_HOST", "127.0.0.1:1", 1);
}

TestEnv::~TestEnv() {
  // Must come first: queued records are written out while HOME and the folder are still the
  // test's.
  Journal::flush();
  restore("HOME", oldHome_);
  restore("ZELVAN_SYSROOT", oldRoot_);
  restore("OLLAMA_HOST", oldModelHost_);
  restore("XDG_DATA_HOME", oldDataHome_);
  removeAll(base_);
}

std::string TestEnv::inHome(const std::string& rel) const { return platform::join(home_, rel); }

std::string TestEnv::inRoot(const std::string& rel) const { return platform::join(root_, rel); }

OtherDeviceFolder::OtherDeviceFolder(const TestEnv& env) {
  struct stat shm {}, home {};
  // On any of these conditions path_ stays empty, which is what available() reports and what keeps
  // the destructor from removing anything.
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
      ::stat(env.home().c_str(), &home) != 0 || shm.st_dev == home.st_dev) {
    return;
  }
  char tmpl[] = "/dev/shm/zelvan-test-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    ADD_FAILURE() << "cannot create a folder under /dev/shm";
    return;
  }
  path_ = tmpl;
}

OtherDeviceFolder::~OtherDeviceFolder() {
  if (!path_.empty()) removeAll(path_);
}

bool homeIsThrowaway() {
  const char* h = std::getenv("HOME");
  if (h == nullptr) return false;
  std::string home = platform::resolve(h);
  std::string tmp = platform::resolve(platform::tempDir());
  // Both sides are resolved, so a temporary folder reached through a link still matches. The
  // temporary folder itself is refused.
  return home != tmp && platform::isInside(home, tmp);
}

std::vector<nlohmann::json> journalRecords() {
  Journal::flush();
  std::ifstream in(Journal::file(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<nlohmann::json> out;
  size_t start = 0;
  while (start < text.size()) {
    // For "{}\n{}\n" the line feeds are found at 2 and 5, start goes 0, 3, 6, and the loop ends at
    // the size.
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      ADD_FAILURE() << "the journal's last line has no line feed: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, nl - start);
    start = nl + 1;
    // With exceptions off, bad text, an empty line included, gives a discarded value instead of
    // throwing.
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
      ADD_FAILURE() << "a journal line is not a JSON object: " << line;
      continue;
    }
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<nlohmann::json> journalEvents(const std::string& event) {
  std::vector<nlohmann::json> out;
  for (auto& record : journalRecords()) {
    // A record without "event" counts as "" here, whereas eventNames throws on it.
    if (record.value("event", "") == event) out.push_back(std::move(record));
  }
  return out;
}

std::vector<std::string> eventNames(const std::vector<nlohmann::json>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.at("event"));
  return out;
}

}  // namespace testsupport
