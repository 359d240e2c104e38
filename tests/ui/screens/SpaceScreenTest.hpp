#pragma once
// What the storage and clutter screen tests share: a state object on the
// space fakes in a throw-away home, a services table that records reveals
// and access requests and tells the fake clock's time, and small builders
// of reports, folders and files.
#include "FakeSpace.hpp"

#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spacetest {

using statetest::await;
using statetest::waitFor;

// A realistic split of a 500 Go volume, the system's share last.
inline StorageReport volumeReport(std::int64_t purgeable = 0) {
  const std::int64_t G = 1'000'000'000;
  StorageReport r;
  r.total = 500 * G;
  r.free = 120 * G;
  r.purgeable = purgeable;
  r.slices = {{"Documents et médias", "doc.fill", Color::orange, 95 * G, {}},
              {"Données des applis", "tray.full.fill", Color::teal, 60 * G, {}},
              {"Applications", "square.grid.2x2.fill", Color::blue, 40 * G, {}},
              {"Développement", "hammer.fill", Color::purple, 30 * G, {}},
              {"Caches", "archivebox.fill", Color::green, 12 * G, {}},
              {"Corbeille", "trash.fill", Color::gray, 3 * G, {}},
              {"macOS et système", "applelogo", Color::secondary, 140 * G, {}}};
  return r;
}

class SpaceScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::defaults::set("permanentDelete", false);
    ui::Services table = ui::Services::real();
    auto clockNow = clock.clock().now;
    table.now = clockNow;
    table.revealFiles = [this](const std::vector<std::string>& paths) { revealed.push_back(paths); };
    table.requestDiskAccess = [this] { ++accessRequests; };
    table.canRequestDiskAccess = [this] { return accessPane; };
    table.openURL = [](const std::string&) { return false; };
    scoped.emplace(std::move(table));
  }

  void TearDown() override {
    uitest::settle();
    scoped.reset();
  }

  // The state object; the removal road deletes each item for real.
  Store& makeStore() {
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addSpaceFakes(s, rec, fakes);
    s.trash = [this](const std::vector<Safety::Item>& items) {
      {
        std::lock_guard lock(rec->mutex);
        trashed.push_back(items);
      }
      Safety::Result result;
      for (const Safety::Item& item : items) {
        if (platform::fileops::removeItem(item.path)) {
          result.errors.push_back(item.path);
        } else {
          ++result.moved;
          result.freed += item.size;
        }
      }
      return result;
    };
    store = std::make_unique<Store>(s);
    return *store;
  }

  // A real folder under the home with one file in it, as a space-map entry.
  SpaceEntry folder(const std::string& name, std::int64_t size, SpaceRisk::Level level, const std::string& reason = "raison") {
    const std::string path = env.inHome(name);
    std::filesystem::create_directories(path);
    std::ofstream(path + "/file") << "x";
    return SpaceEntry{SpaceMap::newID(), path, size, SpaceRisk{level, reason}};
  }

  // A cached measure taken two hours ago.
  ResultCache::Loaded cache(StorageReport report, SpaceList map) {
    const auto twoHoursAgo = std::chrono::time_point_cast<std::chrono::seconds>(clock.clock().now() - std::chrono::hours(2));
    return ResultCache::Loaded{std::move(report), std::move(map), twoHoursAgo};
  }

  std::size_t calls(const std::string& name) { return rec->count(name); }

  std::vector<std::vector<Safety::Item>> trashedBatches() {
    std::lock_guard lock(rec->mutex);
    return trashed;
  }

  testsupport::TestEnv env;
  statetest::ManualClock clock;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  std::shared_ptr<statetest::SpaceFakes> fakes = std::make_shared<statetest::SpaceFakes>();
  std::unique_ptr<Store> store;
  std::vector<std::vector<std::string>> revealed;
  std::vector<std::vector<Safety::Item>> trashed;
  int accessRequests = 0;
  bool accessPane = true;  // the system's access settings exist
  std::optional<ui::ScopedServices> scoped;
};

// The informative text of a confirmation.
inline QString message(QMessageBox* box) {
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  return label != nullptr ? label->text() : QString();
}

// The texts of the visible labels under a widget (plain labels and figures).
inline QStringList textsUnder(const QWidget* widget) {
  QStringList out;
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    if (!child->isVisibleTo(widget)) continue;
    if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && !label->text().isEmpty()) out << label->text();
    if (auto* figures = qobject_cast<ui::FigureLabel*>(child)) out << figures->text();
  }
  return out;
}

}  // namespace spacetest
