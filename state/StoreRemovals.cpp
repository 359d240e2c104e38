// The removal roads outside the cleaning lists: privacy traces and the quick
// clean. Each is a removal batch for waitForIdle, so quitting waits for it,
// and a removal of its own: refused while another is under way.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"

#include "engine/Files.hpp"
#include "platform/Counts.hpp"

#include <utility>

QFuture<Safety::Result> Store::cleanPrivacy(std::vector<PrivacyItem> items) {
  if (!beginRemoval()) return QtFuture::makeReadyFuture(Safety::Result{});
  ++removalsRunning_;
  auto clean = services_.cleanPrivacy;
  return work::run<Safety::Result>(pools_, work::Priority::user,
                                   [clean, items = std::move(items)] {
                                     return clean ? clean(items) : Safety::Result{};
                                   })
      .then(this, [this](Safety::Result result) {
        show(result.errors.empty() ? std::string("Traces effacées.")
                                   : "Traces effacées, " +
                                         platform::text::counted(static_cast<long long>(result.errors.size()),
                                                                 "fichier ignoré.", "fichiers ignorés."));
        removalEnded();
        endRemoval();
        return result;
      });
}

QFuture<Safety::Result> Store::quickClean(std::string reason) {
  if (!beginRemoval()) return QtFuture::makeReadyFuture(Safety::Result{});
  ++removalsRunning_;
  auto run = services_.quickClean;
  return work::run<Safety::Result>(pools_, work::Priority::user,
                                   [run, reason = std::move(reason)] { return run ? run(reason) : Safety::Result{}; })
      .then(this, [this](Safety::Result result) {
        // The quick clean added its bytes to the stored total.
        refreshTotalFreed();
        removalEnded();
        endRemoval();
        return result;
      });
}

void Store::cancelScans() { pools_.cancel(); }
