// Performance samples, live monitoring, maintenance, start-up and login items.
#include "state/Store.hpp"
#include "state/StoreWork.hpp"

#include <utility>

void Store::refreshPerformance() {}

void Store::startMonitoring() {}

void Store::stopMonitoring() {}

QFuture<void> Store::runMaintenance(monitor::MaintenanceTask) { return QtFuture::makeReadyFuture(); }

void Store::loadStartup() {}

void Store::toggleStartup(monitor::StartupItem, bool) {}

void Store::loadLoginApps() {}

void Store::removeLoginApp(LoginApp) {}

