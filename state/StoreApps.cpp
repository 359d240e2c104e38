// Applications, protection, updates, uninstalling and disabling launch items.
#include "state/Store.hpp"
#include "state/StoreWork.hpp"

#include <utility>

QFuture<void> Store::loadApps() { return QtFuture::makeReadyFuture(); }

QFuture<void> Store::scanProtection() { return QtFuture::makeReadyFuture(); }

QFuture<void> Store::checkUpdates() { return QtFuture::makeReadyFuture(); }

LaunchItemList Store::suspicious() const { return {}; }

QFuture<void> Store::uninstall(InstalledApp, std::vector<std::string>) { return QtFuture::makeReadyFuture(); }

QFuture<void> Store::disable(LaunchItem) { return QtFuture::makeReadyFuture(); }

