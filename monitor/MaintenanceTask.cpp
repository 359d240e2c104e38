#include "monitor/MaintenanceTask.hpp"

namespace monitor {

// The commands of this platform: the DNS cache of systemd-resolved, the
// kernel's page cache (the disk cache that `purge` empties elsewhere) and the
// locate index.
const std::vector<MaintenanceTask>& MaintenanceTask::all() {
  static const std::vector<MaintenanceTask> kTasks = {
      {"dns", "Vider le cache DNS", "Utile si des sites ne se chargent plus correctement.", "network",
       "resolvectl flush-caches"},
      {"ram", "Libérer la mémoire", "Vide la mémoire inactive. Le Mac peut ralentir quelques secondes.",
       "memorychip", "sync; echo 3 > /proc/sys/vm/drop_caches"},
      {"spotlight", "Réindexer Spotlight",
       "Si la recherche ne trouve plus tes fichiers. L'indexation prend un moment.", "magnifyingglass",
       "updatedb"},
  };
  return kTasks;
}

}  // namespace monitor
