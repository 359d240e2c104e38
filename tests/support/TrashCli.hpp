#pragma once
// trash-cli, an independent client of the desktop's Trash, run over the
// test's home: what it lists, puts in the Trash and puts back.
#include "support/TestEnv.hpp"

#include "platform/Paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace testsupport::trashcli {

inline bool available() {
  return std::system("command -v trash-list >/dev/null 2>&1 && command -v trash-restore >/dev/null 2>&1 && "
                     "command -v trash-put >/dev/null 2>&1") == 0;
}

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line with the test's home as the desktop's and
// returns what it printed.
inline std::string run(const TestEnv& env, const std::string& command) {
  const std::string line = "cd " + quoted(env.home()) + " && HOME=" + quoted(env.home()) +
                           " XDG_DATA_HOME=" + quoted(env.inHome(".local/share")) + " " + command + " 2>&1";
  std::string out;
  if (FILE* p = ::popen(line.c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The original paths trash-list shows below `under` (it also lists the
// Trashes of the machine's other file systems, which are none of the test's).
inline std::multiset<std::string> list(const TestEnv& env, const std::string& under) {
  std::multiset<std::string> out;
  std::istringstream lines(run(env, "trash-list"));
  std::string line;
  while (std::getline(lines, line)) {
    // "YYYY-MM-DD hh:mm:ss /original/path"
    if (line.size() > 20 && line[19] == ' ' && platform::isInside(line.substr(20), under)) out.insert(line.substr(20));
  }
  return out;
}

// Moves `path` to the Trash with trash-put; what it printed.
inline std::string put(const TestEnv& env, const std::string& path) { return run(env, "trash-put " + quoted(path)); }

// Puts back with trash-restore the item that was at `original`: it lists
// the candidates, the index of that one is typed in.
inline std::string restore(const TestEnv& env, const std::string& original) {
  std::istringstream lines(run(env, "printf '\\n' | trash-restore " + quoted(env.base())));
  std::string line;
  std::string index;
  while (std::getline(lines, line)) {
    // "%4d YYYY-MM-DD hh:mm:ss /original/path"
    if (line.size() > 25 && line.substr(25) == original) index = line.substr(0, 4);
  }
  if (index.empty()) return "not listed by trash-restore";
  index.erase(0, index.find_first_not_of(' '));
  return run(env, "printf '%s\\n' " + index + " | trash-restore " + quoted(env.base()));
}

}  // namespace testsupport::trashcli
