#pragma once
// Fakes of the disk space engines for the state object: fixed answers set by
// the test, gates that hold a call, and a record of every call with its
// thread and its thread's priority.
#include "FakeServices.hpp"

#include "platform/FileOps.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace statetest {

struct SpaceFakes {
  // Answers, set before the call they serve.
  StorageReport report;
  SpaceList map;
  std::vector<ClutterScanner::FoundFile> files;
  DuplicateList groups;
  std::optional<ResultCache::Loaded> cached;
  bool granted = true;  // what the access probe answers

  // Set to hold the call until the test opens the gate.
  std::shared_ptr<Gate> holdIndex, holdCollect, holdDuplicates, holdJunk;

  // What the fakes saw.
  std::mutex mutex;
  std::map<std::string, QThread::Priority> priorities;  // by call name, the last one
  std::vector<std::pair<StorageReport, SpaceList>> saved;
  std::vector<std::function<void()>> activations;  // one per registration
  std::vector<std::size_t> spaceMapLimits;
  std::vector<std::int64_t> collectSizes, largeSizes;

  void note(Recorder& rec, const std::string& call) {
    rec.note(call);
    std::lock_guard lock(mutex);
    priorities[call] = QThread::currentThread()->priority();
  }
  QThread::Priority priorityOf(const std::string& call) {
    std::lock_guard lock(mutex);
    return priorities.at(call);
  }
  std::size_t savedCount() {
    std::lock_guard lock(mutex);
    return saved.size();
  }
};

// Adds the space fakes to `s`.
inline void addSpaceFakes(StoreServices& s, const std::shared_ptr<Recorder>& rec,
                          const std::shared_ptr<SpaceFakes>& f) {
  s.buildDiskIndex = [rec, f] {
    f->note(*rec, "buildDiskIndex");
    if (f->holdIndex) f->holdIndex->wait();
    DiskIndex index;
    index.sizes["/marker"] = 1;
    return index;
  };
  s.storageReport = [rec, f](const DiskIndex& index) {
    f->note(*rec, "storageReport");
    EXPECT_EQ(index.sizes.count("/marker"), 1u);
    return f->report;
  };
  s.spaceMapTop = [rec, f](const DiskIndex& index, std::size_t limit) {
    f->note(*rec, "spaceMapTop");
    EXPECT_EQ(index.sizes.count("/marker"), 1u);
    std::lock_guard lock(f->mutex);
    f->spaceMapLimits.push_back(limit);
    return f->map;
  };
  s.saveResultCache = [rec, f](const StorageReport& report, const SpaceList& map) {
    f->note(*rec, "saveResultCache");
    std::lock_guard lock(f->mutex);
    f->saved.emplace_back(report, map);
  };
  s.loadResultCache = [rec, f] {
    rec->note("loadResultCache");
    return f->cached;
  };
  s.pathExists = [rec, f](const std::string& path) {
    f->note(*rec, "pathExists");
    return platform::fileops::exists(path);
  };
  s.collectFiles = [rec, f](std::int64_t minSize) {
    f->note(*rec, "collectFiles");
    if (f->holdCollect) f->holdCollect->wait();
    std::lock_guard lock(f->mutex);
    f->collectSizes.push_back(minSize);
    return f->files;
  };
  s.largeFiles = [rec, f](const std::vector<ClutterScanner::FoundFile>& files, std::int64_t minSize) {
    rec->note("largeFiles");
    {
      std::lock_guard lock(f->mutex);
      f->largeSizes.push_back(minSize);
    }
    return ClutterScanner::largeFiles(files, minSize);
  };
  s.findDuplicates = [rec, f](const std::vector<ClutterScanner::FoundFile>&) {
    f->note(*rec, "findDuplicates");
    if (f->holdDuplicates) f->holdDuplicates->wait();
    return f->groups;
  };
  s.diskAccessGranted = [rec, f] {
    rec->note("diskAccessGranted");
    return f->granted;
  };
  s.watchActivation = [rec, f](QObject*, std::function<void()> onActivate) {
    rec->note("watchActivation");
    f->activations.push_back(std::move(onActivate));
  };
}

// The notifications a store sends, by name in order of arrival, with the
// thread each arrived on.
struct Notifications {
  using Signal = void (Store::*)();
  Notifications(Store& store, std::initializer_list<std::pair<Signal, const char*>> watched) {
    for (const auto& [signal, name] : watched) {
      QObject::connect(&store, signal, &store, [this, name = name] {
        order.push_back(name);
        threads.push_back(QThread::currentThread());
      }, Qt::DirectConnection);
    }
  }
  std::vector<std::string> order;
  std::vector<QThread*> threads;
};


// A report of `total` bytes with one slice per name.
inline StorageReport reportOf(std::int64_t total, std::vector<std::string> sliceNames) {
  StorageReport r;
  r.total = total;
  r.free = total / 4;
  r.purgeable = 7;
  for (const std::string& name : sliceNames) r.slices.push_back({name, "doc.fill", Color::orange, total / 8, {}});
  return r;
}

inline SpaceEntry entry(const std::string& url, std::int64_t size, SpaceRisk::Level level) {
  return SpaceEntry{SpaceMap::newID(), url, size, SpaceRisk{level, "raison"}};
}

inline std::vector<std::string> urls(const SpaceList& map) {
  std::vector<std::string> out;
  for (const SpaceEntry& e : map) out.push_back(e.url);
  return out;
}

// A store on the fakes, in a throw-away home, whose removal road removes
// the items for real unless their path is in `refused`.
class SpaceStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> makeStore() {
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addSpaceFakes(s, rec, fakes);
    s.trash = [rec = rec, refused = refused](const std::vector<Safety::Item>& items) {
      rec->note("trash " + std::to_string(items.size()));
      Safety::Result result;
      for (const Safety::Item& item : items) {
        if (refused->count(item.path) != 0 || platform::fileops::removeItem(item.path)) {
          result.errors.push_back(item.path);
        } else {
          ++result.moved;
          result.freed += item.size;
        }
      }
      return result;
    };
    s.scanJunk = [rec = rec, f = fakes] {
      rec->note("scanJunk");
      if (f->holdJunk) f->holdJunk->wait();
      return JunkList{};
    };
    auto store = std::make_unique<Store>(s);
    creationCalls = rec->calls.size();
    return store;
  }

  // Every engine call since creation ran on a worker, except those the
  // state object makes on its own thread by design (a quick selection, the
  // cache restore, the access probe and the deletion mode read for the
  // removal's message).
  void expectEngineCallsOffTheStoreThread() {
    static const std::set<std::string> onStoreThread = {"largeFiles", "loadResultCache", "diskAccessGranted",
                                                        "watchActivation", "permanentDelete"};
    std::lock_guard lock(rec->mutex);
    for (std::size_t i = creationCalls; i < rec->calls.size(); ++i) {
      if (onStoreThread.count(rec->calls[i]) != 0) continue;
      EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
    }
  }

  // The calls made since creation.
  std::vector<std::string> callsSinceCreation() {
    std::lock_guard lock(rec->mutex);
    return {rec->calls.begin() + static_cast<long>(creationCalls), rec->calls.end()};
  }

  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  std::shared_ptr<SpaceFakes> fakes = std::make_shared<SpaceFakes>();
  std::shared_ptr<std::set<std::string>> refused = std::make_shared<std::set<std::string>>();
  std::size_t creationCalls = 0;
};

}  // namespace statetest
