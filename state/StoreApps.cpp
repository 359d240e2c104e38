// Applications, protection, updates, the smart scan, uninstalling and
// disabling launch items.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"
#include "state/Work.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/Text.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Half a second between two looks at an application asked to quit.
constexpr int kQuitWaitMs = 500;
// Looks (each followed by a wait) before the application is forced to quit.
constexpr int kQuitPasses = 10;

Journal::Fields protectionRecord(const LaunchItemList& items) {
  Journal::Fields list = Journal::Fields::array();
  for (const LaunchItem& item : items) {
    // A missing program or signer is logged as an empty string, so each record has the same six
    // fields.
    list.push_back({{"label", item.label},
                    {"plist", Files::tilde(item.plist)},
                    {"program", item.program.value_or("")},
                    {"signer", item.signer.value_or("")},
                    {"risk", std::string(riskName(item.risk))},
                    {"reasons", item.reasons}});
  }
  return {{"items", std::move(list)}};
}

// Applications (Homebrew or with a feed) before command-line packages, then
// by name lower-cased and composed, compared code point by code point (UTF-8
// byte order is code point order), never by a locale's collation. Stable.
UpdateList orderUpdates(UpdateList merged) {
  // The keys are computed once per item, since lower-casing and composing inside the comparison
  // would repeat that work at each step of the sort.
  std::vector<std::string> keys;
  keys.reserve(merged.size());
  for (const UpdateItem& item : merged) keys.push_back(platform::text::nfc(platform::text::lower(item.name)));
  // Positions are sorted, not the items, so that keys[i] keeps describing merged[i] throughout the
  // sort.
  std::vector<std::size_t> order(merged.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool aFormula = merged[a].source == UpdateItem::Source::formula;
    const bool bFormula = merged[b].source == UpdateItem::Source::formula;
    // True when only b is a formula, which puts a first: an application "Zed" comes before a
    // formula "abc", although its key is the greater one.
    if (aFormula != bFormula) return bFormula;
    return keys[a] < keys[b];
  });
  UpdateList out;
  out.reserve(merged.size());
  // The order holds each position exactly once, so no item is moved from twice.
  for (std::size_t i : order) out.push_back(std::move(merged[i]));
  return out;
}

// A path belongs to the user when it lies below the home folder; a sibling
// whose name merely begins with the home folder's name does not.
bool isUserPath(const std::string& path, const std::string& homeSlash) { return path.starts_with(homeSlash); }

}  // namespace

QFuture<void> Store::loadApps() {
  // Not guarded: a second call starts a second listing.
  publish(loadingApps_, true, &Store::loadingAppsChanged);
  return work::run<AppList>(pools_, work::Priority::user, services_.listApps).then(this, [this](AppList list) {
    if (scansCancelled()) return;  // a partial list is never published
    publish(apps_, std::move(list), &Store::appsChanged);
    publish(loadingApps_, false, &Store::loadingAppsChanged);
    // The count is read from the member, because the list itself was moved from two steps earlier.
    Journal::log("scan_apps", {{"count", apps_.size()}});
  });
}

QFuture<void> Store::scanProtection() {
  if (scanningProtection_) return QtFuture::makeReadyFuture();
  publish(scanningProtection_, true, &Store::scanningProtectionChanged);
  // Started before the launch item scan is awaited, so the two scans can overlap; the future is
  // only waited for further down.
  QFuture<AppTrustList> trust = work::run<AppTrustList>(pools_, work::Priority::user, services_.scanTrust);
  return work::run<LaunchItemList>(pools_, work::Priority::user, services_.scanLaunchItems)
      .then(this,
            [this, trust](LaunchItemList items) {
              if (scansCancelled()) return trust;  // a partial scan is never published
              // The launch items show before the trust verdicts are in.
              publish(launchItems_, std::move(items), &Store::launchItemsChanged);
              // Handing back the future makes the unwrapped chain wait for the verdicts, with the
              // launch items already published.
              return trust;
            })
      .unwrap()
      .then(this, [this](AppTrustList verdicts) {
        if (scansCancelled()) return;
        publish(appTrust_, std::move(verdicts), &Store::appTrustChanged);
        publish(scanningProtection_, false, &Store::scanningProtectionChanged);
        // Only the launch items go into the journal record; the trust verdicts are not part of it.
        Journal::log("scan_protection", protectionRecord(launchItems_));
      });
}

QFuture<void> Store::checkUpdates() {
  if (checkingUpdates_) return QtFuture::makeReadyFuture();
  publish(checkingUpdates_, true, &Store::checkingUpdatesChanged);
  // Both searches are queued before either is waited for, so the total time can be near that of
  // the slower one, not the sum.
  QFuture<UpdateList> brewed = work::run<UpdateList>(pools_, work::Priority::user, services_.brewUpdates);
  return work::run<UpdateList>(pools_, work::Priority::user, services_.feedUpdates)
      .then(this,
            [brewed](UpdateList fed) mutable {
              // This step has no context object and so may run on a pool thread; it touches only
              // the two lists and no member of the Store.
              return brewed.then([fed = std::move(fed)](UpdateList merged) {
                // Feed updates go after the brewed ones, and since the ordering is stable, a
                // brewed item comes first when two applications have the same key.
                merged.insert(merged.end(), fed.begin(), fed.end());
                return orderUpdates(std::move(merged));
              });
            })
      .unwrap()
      .then(this, [this](UpdateList ordered) {
        setUpdates(std::move(ordered));
        TextList names;
        for (const UpdateItem& item : updates_) {
          // Formulas are left out of the names but not of the count: two applications and three
          // formulas log a count of 5 and two names.
          if (item.source != UpdateItem::Source::formula) names.push_back(item.name);
        }
        Journal::log("check_updates", {{"count", updates_.size()}, {"apps", names}});
        publish(checkingUpdates_, false, &Store::checkingUpdatesChanged);
      });
}

// Returns copies, so the result stays valid when a later scan replaces the launch items.
LaunchItemList Store::suspicious() const {
  LaunchItemList out;
  for (const LaunchItem& item : launchItems_) {
    if (item.risk == LaunchItem::Risk::suspicious) out.push_back(item);
  }
  return out;
}

QFuture<void> Store::smartScan() {
  refreshPerformance();
  QFuture<void> junk = scanJunk();
  QFuture<void> protection = scanProtection();
  // Both scans are already started here; the result finishes when the two futures have. If a
  // protection scan was already running, its future is ready at once and only the junk scan is
  // waited for.
  return junk.then(this, [protection] { return protection; }).unwrap();
}

// The future finishes when no matching process runs, when the application has ended, or after the
// forced quit. A hand-held promise is used because the number of passes is not known in advance.
QFuture<void> Store::quitApp(const InstalledApp& app) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  auto running = services_.runningApp;
  auto terminate = services_.terminateApp;
  work::run<std::optional<platform::RunningApp>>(pools_, work::Priority::plain,
                                             [running, terminate, app] {
                                               auto instance = running(app);
                                               // Only a process of this very bundle is asked to
                                               // quit (and later forced): another application
                                               // may declare the same identifier.
                                               if (instance && !AppScanner::runsInside(*instance, app.url)) {
                                                 instance.reset();
                                               }
                                               // Whether the request went out is not looked at.
                                               if (instance) (void)terminate(*instance);
                                               // An instance rejected above comes back empty, so
                                               // the next step finishes the promise without any
                                               // waiting pass.
                                               return instance;
                                             })
      .then(this, [this, done](std::optional<platform::RunningApp> instance) {
        if (instance) {
          quitPass(done, *instance, 0);
        } else {
          done->finish();
        }
      });
  return done->future();
}

// Passes 0 to 9 each look and then wait 500 ms; pass 10 looks once more and forces the quit. A
// stubborn application therefore gets at least 5 seconds, and the removal goes on half a second or
// more after the forced quit.
void Store::quitPass(std::shared_ptr<QPromise<void>> done, platform::RunningApp app, int pass) {
  auto ended = services_.appTerminated;
  work::run<bool>(pools_, work::Priority::plain, [ended, app] { return ended(app); })
      .then(this, [this, done, app, pass](bool terminated) {
        if (terminated) {
          done->finish();
        } else if (pass < kQuitPasses) {
          // The next pass is started from the clock's callback, so no pool thread is held during
          // the wait. The shared promise travels along until one of the passes finishes it.
          services_.clock.after(this, kQuitWaitMs, [this, done, app, pass] { quitPass(done, app, pass + 1); });
        } else {
          auto force = services_.forceTerminateApp;
          work::run<bool>(pools_, work::Priority::plain, [force, app] { return force(app); }).then(this, [this, done](bool) {
            // Whether or not it has ended, the removal goes on after this wait.
            services_.clock.after(this, kQuitWaitMs, [done] { done->finish(); });
          });
        }
      });
}

QFuture<void> Store::uninstall(InstalledApp app, std::vector<std::string> extras) {
  const std::string homeSlash = Safety::home() + "/";
  std::vector<std::string> userItems;
  std::vector<std::string> systemItems;
  // Each path goes to exactly one list: with the home folder /Users/a, /Users/a/Library/x is a
  // user item and /Library/y a system item. The first go through removeBatch, the second through
  // trashAsAdmin.
  for (std::string& path : extras) (isUserPath(path, homeSlash) ? userItems : systemItems).push_back(std::move(path));

  auto size = services_.fileSize;
  auto measure = [this, app, userItems, size] {
    // The associated files are measured off the interface thread: a big
    // folder would hold it for the time of its walk.
    return work::run<std::vector<Safety::Item>>(pools_, work::Priority::user, [app, userItems, size] {
      // The bundle comes first with the size it already carries; only the associated user files
      // are measured here.
      std::vector<Safety::Item> items{{app.url, app.size}};
      for (const std::string& path : userItems) items.push_back({path, size(path)});
      return items;
    });
  };

  // The order matters: the application is asked to quit before its files are measured and removed,
  // so that it does not go on writing to them.
  return asRemoval([this, app, measure, userItems, systemItems] {
    return quitApp(app)
        .then(this, measure)
        .unwrap()
        .then(this,
              [this, app, userItems, systemItems](std::vector<Safety::Item> items) {
                TextList extrasField;
                for (const std::string& path : userItems) extrasField.push_back(Files::tilde(path));
                // Logged before anything is removed, so the record tells what was asked for, not
                // what succeeded.
                Journal::log("uninstall", {{"app", app.name},
                                           {"bundle_id", app.bundleID},
                                           {"extras", extrasField},
                                           {"system", systemItems}});
                // Without system items this ready, empty result stands in, so both cases share the
                // steps below.
                QFuture<Safety::Result> admin = QtFuture::makeReadyFuture(Safety::Result{});
                if (!systemItems.empty()) {
                  auto trashAsAdmin = services_.trashAsAdmin;
                  admin = work::run<Safety::Result>(pools_, work::Priority::plain, [trashAsAdmin, systemItems] { return trashAsAdmin(systemItems); });
                }
                const bool adminRan = !systemItems.empty();
                return admin
                    .then(this,
                          [this, items = std::move(items), adminRan](Safety::Result result) {
                            // The batch below covers only the bundle and the user files, so the
                            // space freed by the administrator's removal is added separately.
                            if (adminRan) addFreed(result.freed);
                            return removeBatch(items, "uninstall")
                                .then(this,
                                      [this, errors = result.errors] {
                                        // The administrator's errors come after those of the batch.
                                        if (!errors.empty()) appendLastErrors(errors);
                                        // The listing is part of the chain, so the returned future
                                        // finishes only after the applications have been listed
                                        // again.
                                        return loadApps();
                                      })
                                .unwrap();
                          })
                    .unwrap();
              })
        .unwrap();
  });
}

QFuture<void> Store::disable(LaunchItem item) {
  return asRemoval([this, item] {
    // A plist outside the home folder needs the administrator's removal; one below it goes through
    // the ordinary batch.
    const bool system = !isUserPath(item.plist, Safety::home() + "/");
    Journal::log("disable_launch_item", {{"label", item.label}, {"plist", Files::tilde(item.plist)}, {"system", system}});

    QFuture<void> removed;
    if (!system) {
      auto size = services_.fileSize;
      const std::string plist = item.plist;
      removed = work::run<std::int64_t>(pools_, work::Priority::user, [size, plist] { return size(plist); })
                    .then(this, [this, plist](std::int64_t bytes) {
                      // The batch takes items with sizes, which is why the plist is measured
                      // first, even though it is a single file.
                      return removeBatch({{plist, bytes}}, "disable_launch_item");
                    })
                    .unwrap();
    } else {
      auto trashAsAdmin = services_.trashAsAdmin;
      const std::vector<std::string> plists{item.plist};
      removed = work::run<Safety::Result>(pools_, work::Priority::plain, [trashAsAdmin, plists] { return trashAsAdmin(plists); })
                    .then(this, [this, label = item.label](Safety::Result result) {
                      // One plist was passed, so a moved count above zero means that it went.
                      // Otherwise the first error is shown, or "annulé" when the result holds no
                      // error.
                      if (result.moved > 0) {
                        show("« " + label + " » retiré et rangé dans la Corbeille.");
                      } else {
                        show("« " + label + " » non retiré : " +
                             (result.errors.empty() ? std::string("annulé") : result.errors.front()));
                      }
                    });
    }
    // Both branches end in a new scan, whatever their outcome, so the list shown reflects what is
    // really on the disk.
    return removed.then(this, [this] { return scanProtection(); }).unwrap();
  });
}
