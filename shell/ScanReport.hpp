#pragma once
// --scan: a read-only inventory of the machine (junk, Trash, launch items,
// applications, health, the busiest processes, start-up items, memory and
// disk). It removes and journals nothing.
#include "apps/Protection.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {

void scan(std::ostream& out);

// The pieces of the health line.
using monitor::heatWord;
using monitor::pressureWord;
// The shortest text that reads back as the same double, with a point and at
// least one digit after it: "30.0", "31.25".
std::string shortestDecimal(double value);
std::string batteryText(const std::optional<monitor::MacHealth::Battery>& battery);
// "\n== Santé : swap …, pression …, chaleur …, batterie …"
std::string healthLine(const monitor::MacHealth& health);

// "[risk] label — signer-or-"non signé" reasons".
std::string launchItemLine(const LaunchItem& item);

// The five busiest processes (by share, stable), one line each:
// "   cpu %  memory  name", plus " (système)" for what is not the user's.
std::vector<std::string> processLines(std::vector<monitor::ProcInfo> processes);

// The pause between the two process samples (1.0 s). Tests replace it; an
// empty function restores the real sleep.
void setScanPauseForTests(std::function<void(std::chrono::milliseconds)> pause);

}  // namespace CLI
