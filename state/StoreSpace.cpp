// The storage measure, the space map, its removals and the clutter scan.
#include "state/Store.hpp"
#include "state/StoreWork.hpp"

#include <utility>

QFuture<void> Store::loadStorage() { return QtFuture::makeReadyFuture(); }

void Store::loadCachedResults() {}

QFuture<void> Store::deleteSpaceEntries(std::vector<SpaceEntry>) { return QtFuture::makeReadyFuture(); }

QFuture<void> Store::scanClutter() { return QtFuture::makeReadyFuture(); }

