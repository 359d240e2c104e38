#pragma once
// Scoped replacements of the program's test seams: each guard installs its
// hook for one scope and puts the real behaviour back when it ends, whatever
// happens in the test.
#include "platform/AdminRunner.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/FileOps.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace testsupport {

// Faults injected into the file layer.
struct FaultGuard {
  explicit FaultGuard(platform::fileops::FaultHook hook) { platform::fileops::setFaultForTests(std::move(hook)); }
  // Removals and renames of exactly these paths fail with `err`; copies pass.
  FaultGuard(std::set<std::string> paths, int err) {
    platform::fileops::setFaultForTests(
        [paths = std::move(paths), err](platform::fileops::Op op, const std::string& path) -> std::optional<int> {
          if (op != platform::fileops::Op::Copy && paths.count(path) != 0) return err;
          return std::nullopt;
        });
  }
  ~FaultGuard() { platform::fileops::setFaultForTests({}); }
  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;
};

// The administrator runner answered by `runner`.
struct RunnerGuard {
  explicit RunnerGuard(platform::admin::Runner runner) { platform::admin::setRunnerForTests(std::move(runner)); }
  ~RunnerGuard() { platform::admin::setRunnerForTests({}); }
  RunnerGuard(const RunnerGuard&) = delete;
  RunnerGuard& operator=(const RunnerGuard&) = delete;
};

// The system's Full Disk Access gate forced on or off.
struct GateGuard {
  explicit GateGuard(bool gate) { platform::setDiskAccessGateForTests(gate); }
  ~GateGuard() { platform::setDiskAccessGateForTests(std::nullopt); }
  GateGuard(const GateGuard&) = delete;
  GateGuard& operator=(const GateGuard&) = delete;
};

}  // namespace testsupport
