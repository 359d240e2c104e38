// Questions to the assistant and its proposals.
#include "state/Store.hpp"
#include "state/StoreWork.hpp"

#include <utility>

ToolContext Store::toolContext() const { return {}; }

QFuture<void> Store::ask(std::string) { return QtFuture::makeReadyFuture(); }

QFuture<void> Store::perform(Proposal) { return QtFuture::makeReadyFuture(); }

void Store::clearAssistant() {}

