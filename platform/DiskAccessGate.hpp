#pragma once
// Whether the system guards personal folders behind a "Full Disk Access"
// permission. Linux has no such gate, so the program has the access; tests
// switch the gate on to exercise the probe.
#include <optional>

namespace platform {

bool systemHasDiskAccessGate();

// Test seam: force the answer (nullopt restores the real one).
void setDiskAccessGateForTests(std::optional<bool> gate);

}  // namespace platform
