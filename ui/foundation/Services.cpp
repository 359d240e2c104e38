#include "ui/foundation/Services.hpp"

#include "apps/AppScanner.hpp"
#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Safety.hpp"
#include "engine/SystemItems.hpp"
#include "platform/Defaults.hpp"
#include "platform/LanguageModel.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "monitor/StartupItems.hpp"
#include "platform/Appearance.hpp"
#include "platform/Workspace.hpp"
#include "state/Work.hpp"

#include <nlohmann/json.hpp>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <algorithm>

namespace ui {

namespace {

// A non-native save panel, window-modal over its parent's window, opened
// without a nested event loop. The answer goes out once, when the panel
// closes. It belongs to the window, not to the widget asking: a screen's
// style sheet would otherwise reach Qt's own buttons and leave no room for
// the toolbar's icons.
void openSavePanel(QWidget* parent, const std::string& suggestedName, Services::Chosen chosen) {
  auto* panel = new QFileDialog(parent != nullptr ? parent->window() : nullptr);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setWindowModality(Qt::WindowModal);
  // A path opens the panel in its folder with its name proposed.
  const QFileInfo suggested(QString::fromStdString(suggestedName));
  if (suggested.isAbsolute()) {
    panel->setDirectory(suggested.absolutePath());
    panel->selectFile(suggested.fileName());
  } else {
    panel->selectFile(suggested.filePath());
  }
  QObject::connect(panel, &QDialog::finished, panel, [panel, chosen = std::move(chosen)](int result) {
    std::optional<std::string> path;
    const QStringList files = panel->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) path = files.front().toStdString();
    if (chosen) chosen(std::move(path));
  });
  panel->open();
}

}  // namespace

Services Services::real() {
  Services s;
  s.diskAccessGranted = [] { return DiskAccess::granted(); };
  s.requestDiskAccess = [] { DiskAccess::request(); };
  s.revealApp = [] { (void)work::run<void>(work::shared(), work::Priority::user, [] { DiskAccess::revealApp(); }); };
  s.revealJournal = [] { Journal::reveal(); };
  s.journalFile = [] { return Journal::file(); };
  s.log = [](std::string_view event, Journal::Fields fields) { Journal::log(event, std::move(fields)); };
  s.now = [] { return std::chrono::system_clock::now(); };
  s.reducedMotion = [] { return platform::appearance::reducedMotion(); };
  s.openURL = [](const std::string& url) { return platform::workspace::openURL(url); };
  s.canOpenURL = [](const std::string& url, const platform::Cancel& cancel) {
    return platform::workspace::canOpenURL(url, cancel);
  };
  s.canRequestDiskAccess = [] { return DiskAccess::canRequest(); };
  s.canOpenLoginItemsSettings = [] { return monitor::StartupItems::canOpenLoginItemsSettings(); };
  // Revealing waits for the file manager's answer (dbus-send): on a worker.
  s.revealFiles = [](const std::vector<std::string>& paths) {
    (void)work::run<void>(work::shared(), work::Priority::user, [paths] { platform::workspace::revealFiles(paths); });
  };
  s.startUpdater = [] { Updater::shared().start(); };
  s.updateState = [] { return Updater::shared().state(); };
  s.chooseSaveFile = openSavePanel;
  // ---- Update banner, onboarding and settings ----
  s.observeUpdates = [](UpdateObserver observer) { return Updater::shared().observe(std::move(observer)); };
  s.unobserveUpdates = [](int token) { Updater::shared().unobserve(token); };
  // ---- end ----
  // ---- Root view and sidebar ----
  // ---- end ----
  // ---- Smart screen, automation card ----
  // ---- end ----
  // ---- Cleaning, privacy and history screens ----
  s.scanPrivacy = [] { return PrivacyScanner::scan(); };
  s.privacyBlocked = [](const PrivacyItem& item) { return item.blocked(); };
  s.measureTrash = [] { return Safety::trashSize([](const std::string& dir) { return Files::size(dir); }); };
  // ---- end ----
  // ---- Storage and clutter screens ----
  // ---- end ----
  // ---- Applications, protection, updates and assistant settings ----
  s.userLeftovers = [](const std::string& id, const std::string& name, const std::vector<Leftovers::OtherApp>& others) {
    return Leftovers::relatedItems(id, name, others);
  };
  s.systemLeftovers = [](const std::string& id, const std::string& name,
                         const std::vector<Leftovers::OtherApp>& others) {
    return SystemItems::relatedItems(id, name, others);
  };
  s.canRemove = [](const std::string& path) { return Safety::canRemove(path); };
  s.home = [] { return Safety::home(); };
  s.applicationEntries = [] {
    std::vector<std::string> paths;
    for (auto& entry : platform::listFolder(platform::systemPath("/Applications"))) paths.push_back(entry.path);
    return paths;
  };
  s.aiEngine = [] { return AISettings::engine(); };
  s.apiKey = [] { return AISettings::apiKey(); };
  s.availableModels = [] { return AISettings::availableModels(); };
  s.onDeviceModelAvailable = [] { return platform::llm::available(); };
  s.makerBaseURL = [] { return AISettings::makerBaseURL(); };
  s.aiModel = [] { return platform::defaults::getString("aiModel").value_or(""); };
  // ---- end ----
  // ---- Performance and advisor screens ----
  s.openLoginItemsSettings = [] { monitor::StartupItems::openLoginItemsSettings(); };
  s.maintenanceTasks = [] { return monitor::MaintenanceTask::all(); };
  s.processorCount = [] { return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))); };
  s.bundleIcon = [](const std::string& bundle) { return IconCache::icon(bundle); };
  s.assistantEngine = [] { return AISettings::engine(); };
  // ---- end ----
  return s;
}

Services& services() {
  static Services table = Services::real();
  return table;
}

ScopedServices::ScopedServices(Services replacement) : previous_(std::move(services())) {
  services() = std::move(replacement);
}

ScopedServices::~ScopedServices() { services() = std::move(previous_); }

}  // namespace ui
