// The advisor run, its space advice, applying and dismissing advice.
#include "state/Store.hpp"
#include "state/StoreWork.hpp"

#include <utility>

QFuture<void> Store::runAdvisor() { return QtFuture::makeReadyFuture(); }

QFuture<AdvisorReport> Store::addSpaceAdvice(AdvisorReport report) { return QtFuture::makeReadyFuture(std::move(report)); }

QFuture<void> Store::apply(Advice) { return QtFuture::makeReadyFuture(); }

void Store::dismiss(Advice) {}

void Store::remember(const Advice&) {}

