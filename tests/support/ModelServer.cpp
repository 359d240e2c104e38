/*
 * Starts a scripted model server as a child process and exchanges data with it through two files
 * in one folder: the script written here and the request log read back here. The first script is
 * written before the launch, and later ones replace it while the child runs. The destructor stops
 * the child before it removes the folder.
 */
#include "support/ModelServer.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "support/HttpsServer.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace testsupport {

ModelServer::ModelServer(bool https) : https_(https) {
  dir_ = serverFolder("model");
  // Returning before the launch leaves port_ at 0, so running() stays false.
  if (dir_.empty()) return;
  scriptFile_ = dir_ + "/script.json";
  logFile_ = dir_ + "/requests.jsonl";
  setScript({{"models", {"petit-modele"}}, {"turns", {text("Réponse du modèle.")}}});
  std::vector<std::string> args = {"--script", scriptFile_, "--log", logFile_};
  if (https_) {
    if (!makeTestAuthority(dir_)) return;
    caFile_ = dir_ + "/ca.pem";
    args.insert(args.end(), {"--cert", dir_ + "/server.pem", "--key", dir_ + "/server.key"});
  }
  pid_ = startServerScript("model_server.py", args, dir_, port_);
}

ModelServer::~ModelServer() {
  stopServerScript(pid_);
  if (!dir_.empty()) (void)platform::fileops::removeItem(dir_);
}

std::string ModelServer::base() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string ModelServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

void ModelServer::setScript(const nlohmann::json& script) {
  nlohmann::json stamped = script;
  // The constructor's script gets epoch 1 and the next one 2, so two scripts with equal content
  // still differ in the file.
  stamped["epoch"] = ++epoch_;
  ASSERT_TRUE(platform::replaceFile(scriptFile_, stamped.dump()));
}

std::vector<nlohmann::json> ModelServer::requests() const {
  return readJsonLines(logFile_);
}

std::vector<nlohmann::json> ModelServer::chatRequests() const {
  std::vector<nlohmann::json> out;
  for (const auto& r : requests()) {
    if (r.value("path", "").ends_with("/chat/completions")) {
      // With exceptions off, a body that is not JSON becomes a discarded value and keeps its place
      // in the list.
      out.push_back(nlohmann::json::parse(r.value("body", ""), nullptr, false));
    }
  }
  return out;
}

}  // namespace testsupport
