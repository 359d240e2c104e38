#pragma once
// What the assistant's tools may read: a copy of everything the program has
// measured, taken once before a question is handed to the assistant and never
// changed afterwards. An empty list means the measure was not made or found
// nothing.
#include "apps/AppTrust.hpp"
#include "apps/UpdateScanner.hpp"
#include "assistant/LoginItems.hpp"
#include "engine/History.hpp"
#include "engine/JunkScanner.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "space/SpaceMap.hpp"
#include "space/StorageScanner.hpp"

#include <string>
#include <vector>

struct ToolContext {
  monitor::SystemSnapshot snapshot;
  monitor::MacHealth health;
  std::vector<monitor::ProcInfo> processes;
  StorageReport storage;
  std::vector<SpaceEntry> spaceMap;
  std::vector<JunkCategory> junk;
  std::vector<monitor::StartupItem> startup;
  std::vector<LoginApp> loginApps;
  std::vector<UpdateItem> updates;
  std::vector<AppTrust> appTrust;
  std::vector<CleanSession> sessions;
  std::vector<std::string> profile;  // the advisor's usage profile; no tool reads it
  std::vector<std::string> favorites;
};
