#pragma once
// The fixed table of maintenance chores, each one shell command run through
// the administrator road (Safety::runAsAdmin) by its caller.
#include <string>
#include <vector>

namespace monitor {

struct MaintenanceTask {
  std::string id;
  std::string title;
  std::string detail;
  std::string icon;
  std::string command;

  // "dns", "ram", "spotlight", in this order.
  static const std::vector<MaintenanceTask>& all();
};

}  // namespace monitor
