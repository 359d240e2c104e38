/*
 * Lists the entries as JSON in a file beside the archive, has make_tar.py build the archive from
 * it, and reports a failed run as a test failure.
 */
#include "support/TarMaker.hpp"

#include "platform/Process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <fstream>

namespace testsupport {

bool makeTar(const std::string& out, const std::vector<TarEntry>& entries, const std::string& compression) {
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& e : entries) {
    nlohmann::json j = {{"name", e.name}, {"type", e.type}, {"data", e.data}, {"target", e.target}};
    // A negative mode is left out of the JSON, so the script falls back on its own.
    if (e.mode >= 0) j["mode"] = e.mode;
    if (!e.source.empty()) j["source"] = e.source;
    listed.push_back(j);
  }
  const std::string listFile = out + ".listed.json";
  std::ofstream(listFile) << listed.dump();
  const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "/usr/bin/env";
  std::vector<std::string> args;
  // Started through env, python3 is looked up on the PATH and must come first among the arguments.
  if (python == "/usr/bin/env") args.push_back("python3");
  args.insert(args.end(), {std::string(ZELVAN_TEST_SUPPORT_DIR) + "/make_tar.py", out, compression, listFile});
  auto r = platform::runProcess(python, args, platform::currentEnvironment(), std::chrono::milliseconds(120000));
  ::unlink(listFile.c_str());
  if (!r.succeeded()) ADD_FAILURE() << "make_tar failed: " << r.output;
  return r.succeeded();
}

}  // namespace testsupport
