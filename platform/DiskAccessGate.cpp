#include "platform/DiskAccessGate.hpp"

#include <atomic>

namespace platform {

namespace {
// -1: no test override; 0 / 1: the forced answer.
std::atomic<int> forcedGate{-1};
}  // namespace

bool systemHasDiskAccessGate() {
  const int forced = forcedGate.load();
  if (forced >= 0) return forced == 1;
  // Linux guards no personal folder behind a separate permission.
  return false;
}

void setDiskAccessGateForTests(std::optional<bool> gate) {
  forcedGate.store(gate ? (*gate ? 1 : 0) : -1);
}

}  // namespace platform
