#pragma once
// The application's one state object. It lives on the interface thread and
// alone writes its properties; each property notifies on every assignment.
// Engine work runs on the object's own thread pools with copied inputs and
// comes back by value; a worker never touches the object.
#include "apps/AppScanner.hpp"
#include "apps/AppTrust.hpp"
#include "apps/Protection.hpp"
#include "apps/UpdateScanner.hpp"
#include "assistant/Advisor.hpp"
#include "assistant/AdvisorMemory.hpp"
#include "assistant/LoginItems.hpp"
#include "assistant/AISettings.hpp"
#include "assistant/Proposal.hpp"
#include "assistant/Section.hpp"
#include "assistant/ToolContext.hpp"
#include "engine/History.hpp"
#include "engine/JunkScanner.hpp"
#include "engine/Privacy.hpp"
#include "engine/Safety.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/MaintenanceTask.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "space/ClutterScanner.hpp"
#include "space/Duplicates.hpp"
#include "space/SpaceMap.hpp"
#include "space/StorageScanner.hpp"
#include "state/Work.hpp"

#include <QFuture>
#include <QMetaType>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;
template <typename T>
class QPromise;
class AIAssistant;
struct StoreServices;

using OptionalText = std::optional<std::string>;
using OptionalDate = std::optional<std::chrono::sys_seconds>;
using TextList = std::vector<std::string>;
using JunkList = std::vector<JunkCategory>;
using LaunchItemList = std::vector<LaunchItem>;
using AppTrustList = std::vector<AppTrust>;
using UpdateList = std::vector<UpdateItem>;
using AppList = std::vector<InstalledApp>;
using BigFileList = std::vector<ClutterScanner::BigFile>;
using DuplicateList = std::vector<ClutterScanner::DuplicateGroup>;
using SpaceList = std::vector<SpaceEntry>;
using Series = std::vector<double>;
using ProcessList = std::vector<monitor::ProcInfo>;
using StartupList = std::vector<monitor::StartupItem>;
using LoginAppList = std::vector<LoginApp>;
using SessionList = std::vector<CleanSession>;
using ProposalList = std::vector<Proposal>;

// How far the running removal batch has gone: `done` of its `total` items.
// Nothing to show while `total` is 0.
struct RemovalProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool operator==(const RemovalProgress&) const = default;
};

Q_DECLARE_METATYPE(Section)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalDate)
Q_DECLARE_METATYPE(TextList)
Q_DECLARE_METATYPE(JunkList)
Q_DECLARE_METATYPE(LaunchItemList)
Q_DECLARE_METATYPE(AppTrustList)
Q_DECLARE_METATYPE(UpdateList)
Q_DECLARE_METATYPE(AppList)
Q_DECLARE_METATYPE(BigFileList)
Q_DECLARE_METATYPE(DuplicateList)
Q_DECLARE_METATYPE(SpaceList)
Q_DECLARE_METATYPE(Series)
Q_DECLARE_METATYPE(ProcessList)
Q_DECLARE_METATYPE(StartupList)
Q_DECLARE_METATYPE(LoginAppList)
Q_DECLARE_METATYPE(SessionList)
Q_DECLARE_METATYPE(ProposalList)
Q_DECLARE_METATYPE(StorageReport)
Q_DECLARE_METATYPE(AdvisorReport)
Q_DECLARE_METATYPE(monitor::SystemSnapshot)
Q_DECLARE_METATYPE(monitor::MacHealth)
Q_DECLARE_METATYPE(AdvisorMemory)
Q_DECLARE_METATYPE(RemovalProgress)

// The message of the upgrade of every Homebrew tool: "Homebrew introuvable"
// without Homebrew, the end of the output when the run failed, else
// "Outils Homebrew mis à jour.".
std::string toolsUpgradeMessage(bool haveBrew, bool ok, const std::string& output);

class Store : public QObject {
  Q_OBJECT
  Q_PROPERTY(Section section READ section WRITE setSection NOTIFY sectionChanged)
  Q_PROPERTY(JunkList junk READ junk WRITE setJunk NOTIFY junkChanged)
  Q_PROPERTY(qint64 junkSelected READ junkSelected NOTIFY junkChanged)
  Q_PROPERTY(qint64 trashSize READ trashSize WRITE setTrashSize NOTIFY trashSizeChanged)
  Q_PROPERTY(bool scanningJunk READ scanningJunk NOTIFY scanningJunkChanged)
  Q_PROPERTY(LaunchItemList launchItems READ launchItems NOTIFY launchItemsChanged)
  Q_PROPERTY(LaunchItemList suspicious READ suspicious NOTIFY launchItemsChanged)
  Q_PROPERTY(AppTrustList appTrust READ appTrust NOTIFY appTrustChanged)
  Q_PROPERTY(UpdateList updates READ updates WRITE setUpdates NOTIFY updatesChanged)
  Q_PROPERTY(bool checkingUpdates READ checkingUpdates NOTIFY checkingUpdatesChanged)
  Q_PROPERTY(bool scanningProtection READ scanningProtection NOTIFY scanningProtectionChanged)
  Q_PROPERTY(AppList apps READ apps NOTIFY appsChanged)
  Q_PROPERTY(bool loadingApps READ loadingApps NOTIFY loadingAppsChanged)
  Q_PROPERTY(BigFileList bigFiles READ bigFiles WRITE setBigFiles NOTIFY bigFilesChanged)
  Q_PROPERTY(DuplicateList duplicates READ duplicates WRITE setDuplicates NOTIFY duplicatesChanged)
  Q_PROPERTY(bool scanningClutter READ scanningClutter NOTIFY scanningClutterChanged)
  Q_PROPERTY(SpaceList spaceMap READ spaceMap NOTIFY spaceMapChanged)
  Q_PROPERTY(monitor::SystemSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
  Q_PROPERTY(Series cpuHistory READ cpuHistory NOTIFY cpuHistoryChanged)
  Q_PROPERTY(Series memHistory READ memHistory NOTIFY memHistoryChanged)
  Q_PROPERTY(ProcessList processes READ processes NOTIFY processesChanged)
  Q_PROPERTY(monitor::MacHealth health READ health NOTIFY healthChanged)
  Q_PROPERTY(StartupList startup READ startup NOTIFY startupChanged)
  Q_PROPERTY(LoginAppList loginApps READ loginApps NOTIFY loginAppsChanged)
  Q_PROPERTY(AdvisorReport advisor READ advisor NOTIFY advisorChanged)
  Q_PROPERTY(bool advising READ advising NOTIFY advisingChanged)
  Q_PROPERTY(SessionList sessions READ sessions NOTIFY sessionsChanged)
  Q_PROPERTY(StorageReport storage READ storage NOTIFY storageChanged)
  Q_PROPERTY(bool loadingStorage READ loadingStorage NOTIFY loadingStorageChanged)
  Q_PROPERTY(OptionalDate storageDate READ storageDate NOTIFY storageDateChanged)
  Q_PROPERTY(AdvisorMemory memory READ memory NOTIFY memoryChanged)
  Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
  Q_PROPERTY(ProposalList proposals READ proposals NOTIFY proposalsChanged)
  Q_PROPERTY(bool hasDiskAccess READ hasDiskAccess NOTIFY hasDiskAccessChanged)
  Q_PROPERTY(bool permanentDelete READ permanentDelete WRITE setPermanentDelete NOTIFY permanentDeleteChanged)
  Q_PROPERTY(OptionalText toast READ toast NOTIFY toastChanged)
  Q_PROPERTY(TextList lastErrors READ lastErrors NOTIFY lastErrorsChanged)
  Q_PROPERTY(qint64 totalFreed READ totalFreed NOTIFY totalFreedChanged)
  Q_PROPERTY(bool removing READ removing NOTIFY removingChanged)
  Q_PROPERTY(RemovalProgress removalProgress READ removalProgress NOTIFY removalProgressChanged)

 public:
  // How long a toast stays, in milliseconds.
  static constexpr int kToastMs = 6000;
  // Samples kept in the processor and memory histories.
  static constexpr std::size_t kHistoryLength = 60;

  explicit Store(StoreServices services, QObject* parent = nullptr);
  ~Store() override;

  // ---- Published properties (getters; the writers a screen uses) ----
  Section section() const { return section_; }
  // Journals "open_section" when the section changes.
  void setSection(Section value);

  const JunkList& junk() const { return junk_; }
  void setJunk(JunkList value);
  // Bytes of the checked junk as a cleaning removes it: tool items by their
  // estimate, files each path once (an item inside another checked item
  // goes with it, Safety::oncePerPath). Worked out when the list changes.
  std::int64_t junkSelected() const { return junkSelected_; }

  std::int64_t trashSize() const { return trashSize_; }
  // The history screen publishes its own measure of the Trash.
  void setTrashSize(std::int64_t value);
  bool scanningJunk() const { return scanningJunk_; }
  const LaunchItemList& launchItems() const { return launchItems_; }
  // Publishes launch items measured elsewhere (the section pictures); no
  // scan is journaled.
  void setLaunchItems(LaunchItemList value);
  // The launch items rated suspicious, in list order.
  LaunchItemList suspicious() const;
  const AppTrustList& appTrust() const { return appTrust_; }
  const UpdateList& updates() const { return updates_; }
  void setUpdates(UpdateList value);
  bool checkingUpdates() const { return checkingUpdates_; }
  bool scanningProtection() const { return scanningProtection_; }
  const AppList& apps() const { return apps_; }
  bool loadingApps() const { return loadingApps_; }
  const BigFileList& bigFiles() const { return bigFiles_; }
  void setBigFiles(BigFileList value);
  const DuplicateList& duplicates() const { return duplicates_; }
  void setDuplicates(DuplicateList value);
  bool scanningClutter() const { return scanningClutter_; }
  const SpaceList& spaceMap() const { return spaceMap_; }
  const monitor::SystemSnapshot& snapshot() const { return snapshot_; }
  const Series& cpuHistory() const { return cpuHistory_; }
  const Series& memHistory() const { return memHistory_; }
  const ProcessList& processes() const { return processes_; }
  const monitor::MacHealth& health() const { return health_; }
  const StartupList& startup() const { return startup_; }
  const LoginAppList& loginApps() const { return loginApps_; }
  const AdvisorReport& advisor() const { return advisor_; }
  bool advising() const { return advising_; }
  const SessionList& sessions() const { return sessions_; }
  const StorageReport& storage() const { return storage_; }
  bool loadingStorage() const { return loadingStorage_; }
  const OptionalDate& storageDate() const { return storageDate_; }
  const AdvisorMemory& memory() const { return memory_; }
  bool asking() const { return asking_; }
  const ProposalList& proposals() const { return proposals_; }
  bool hasDiskAccess() const { return hasDiskAccess_; }

  bool permanentDelete() const { return permanentDelete_; }
  // Stores the deletion mode and journals it, on every assignment.
  void setPermanentDelete(bool value);

  const OptionalText& toast() const { return toast_; }
  const TextList& lastErrors() const { return lastErrors_; }
  std::int64_t totalFreed() const { return totalFreed_; }

  // A removal is under way: from the start of a batch (cleaning, clutter,
  // space map, uninstall, launch item, privacy traces, quick clean, Trash,
  // putting back) until the scan that follows it is published. Another
  // removal asked meanwhile is refused: it does nothing at all.
  bool removing() const { return removing_; }
  // The items the running batch has handled, read at most ten times a
  // second once the removal has run for a second (before that, and between
  // batches, nothing: total 0).
  const RemovalProgress& removalProgress() const { return removalProgress_; }

  // ---- Core ----
  // Journals the message and shows it as the toast, which goes away after
  // 6 s unless another message replaced it meanwhile.
  void show(const std::string& message);

  // Publishes the lifetime total stored in the user defaults.
  void refreshTotalFreed();

  // Finishes when no removal batch is running (the application waits for
  // it at quit, so a batch is never cut in the middle). Every road that
  // removes (cleaning, privacy traces, the quick clean) counts here.
  QFuture<void> waitForIdle();

  // Cancels the running and coming scans (at quit): they stop at their next
  // folder and their results are dropped. Removal batches go on.
  void cancelScans();

  // ---- Junk scan and cleaning road ----
  // Scans the junk and measures the Trash; returns at once when a scan runs.
  QFuture<void> scanJunk();

  // The one removal road of the state object: journals the batch, removes
  // it by the deletion mode, records its errors and freed bytes and tells
  // the outcome. An empty batch does nothing.
  QFuture<void> clean(std::vector<Safety::Item> items, const std::string& reason);

  // Removes the chosen big files and duplicate copies (reason "clean"),
  // then scans the clutter again.
  QFuture<void> cleanClutter(std::vector<Safety::Item> items);

  // Runs the checked tool items, removes the checked files, scans again.
  QFuture<void> cleanSelectedJunk();

  // Empties the Trash, counts the bytes that no cleaning counted already,
  // tells the outcome and measures the Trash again.
  QFuture<void> emptyTrash();

  // ---- Privacy traces and the quick clean ----
  // Erases the given traces (the screen passes the checked ones whose
  // application is not running) and tells the outcome.
  QFuture<Safety::Result> cleanPrivacy(std::vector<PrivacyItem> items);
  // The quick clean of the safe caches; `reason` names the caller
  // ("menubar", "assistant"). Publishes the stored total once done.
  QFuture<Safety::Result> quickClean(std::string reason);

  // ---- History ----
  void loadHistory();
  QFuture<void> restore(std::vector<CleanedItem> items);

  // ---- Smart scan ----
  QFuture<void> smartScan();

  // ---- Storage and space map ----
  QFuture<void> loadStorage();
  void loadCachedResults();
  QFuture<void> deleteSpaceEntries(std::vector<SpaceEntry> entries);

  // ---- Clutter ----
  QFuture<void> scanClutter();

  // ---- Performance ----
  void refreshPerformance();
  void startMonitoring();
  void stopMonitoring();
  QFuture<void> runMaintenance(monitor::MaintenanceTask task);

  // ---- Start-up and login items ----
  void loadStartup();
  void toggleStartup(monitor::StartupItem item, bool enabled);
  void loadLoginApps();
  void removeLoginApp(LoginApp app);

  // ---- Applications, protection, updates ----
  QFuture<void> loadApps();
  QFuture<void> scanProtection();
  QFuture<void> checkUpdates();

  // ---- Uninstall and disable ----
  QFuture<void> uninstall(InstalledApp app, std::vector<std::string> extras);
  QFuture<void> disable(LaunchItem item);

  // ---- Assistant ----
  ToolContext toolContext() const;
  QFuture<void> ask(std::string question);
  QFuture<void> perform(Proposal proposal);
  // Forgets the conversation and its proposals (after the engine settings
  // changed), once a running question has ended.
  void clearAssistant();

  // ---- Advisor ----
  QFuture<void> runAdvisor();
  QFuture<void> apply(Advice advice);
  void dismiss(Advice advice);

  // ---- Updates, tools and settings the screens change ----
  // Upgrades one update and tells its message; a done Homebrew item leaves
  // the list. Gives the verdict.
  QFuture<bool> upgrade(UpdateItem item);
  // Upgrades every Homebrew formula, journals "update", tells the outcome and
  // checks the updates again.
  QFuture<void> upgradeAllTools();
  // Installs the program's own update; it goes on by itself (a relaunch or
  // the updater's error).
  void installUpdate();
  void setUpdateDismissed(bool dismissed);
  // Stops a listed process (journals, then asks it to quit).
  void stopProcess(monitor::ProcInfo process);
  // The assistant's settings; a change of engine or model forgets the
  // conversation. setApiKey gives the French reason of a failure.
  void setAIEngine(AIEngineKind kind);
  void setAIModel(std::string model);
  std::optional<std::string> setApiKey(std::optional<std::string> key);
  bool importFromParlen();
  // The automatic cleaning. Registering the weekly job runs the service
  // manager, so it is done by a worker, one change after the other; until the
  // last change is done, autoCleanPending gives the setting asked for.
  void setAutoClean(bool on);
  std::optional<bool> autoCleanPending() const { return autoCleanPending_; }
  // The log-in item changes off the interface thread.
  QFuture<void> setLaunchAtLogin(bool on);

  // ---- Full Disk Access watch ----
  void watchDiskAccess();
  void refreshDiskAccess();

 signals:
  void sectionChanged();
  void junkChanged();
  void trashSizeChanged();
  void scanningJunkChanged();
  void launchItemsChanged();
  void appTrustChanged();
  void updatesChanged();
  void checkingUpdatesChanged();
  void scanningProtectionChanged();
  void appsChanged();
  void loadingAppsChanged();
  void bigFilesChanged();
  void duplicatesChanged();
  void scanningClutterChanged();
  void spaceMapChanged();
  void snapshotChanged();
  void cpuHistoryChanged();
  void memHistoryChanged();
  void processesChanged();
  void healthChanged();
  void startupChanged();
  void loginAppsChanged();
  void advisorChanged();
  void advisingChanged();
  void sessionsChanged();
  void storageChanged();
  void loadingStorageChanged();
  void storageDateChanged();
  void memoryChanged();
  void askingChanged();
  void proposalsChanged();
  void hasDiskAccessChanged();
  void permanentDeleteChanged();
  void toastChanged();
  void lastErrorsChanged();
  void totalFreedChanged();
  void removingChanged();
  void removalProgressChanged();

 private:
  // Assigns and notifies, on every assignment.
  template <typename T, typename V>
  void publish(T& member, V&& value, void (Store::*changed)()) {
    member = std::forward<V>(value);
    emit(this->*changed)();
  }

  void setScanningJunk(bool value);
  void setToast(OptionalText value);
  void setTotalFreed(std::int64_t value);
  // Adds freed bytes to the stored lifetime total and publishes the sum.
  void addFreed(std::int64_t bytes);
  // Takes bytes put back out of the stored lifetime total (never below 0)
  // and publishes what is left.
  void takeBackFreed(std::int64_t bytes);
  // Replaces the errors with a batch's texts; a batch with no item leaves
  // them alone.
  void replaceLastErrors(bool batchHadItems, TextList texts);
  // Adds texts behind those of the last batch.
  void appendLastErrors(const TextList& texts);

  // ---- Private steps of the cleaning road and history ----
  // Runs the tool items from `next` on, one after the other; gives back the
  // failure texts of all of them, in order.
  QFuture<TextList> runToolItems(std::shared_ptr<const std::vector<Safety::Item>> tools, std::size_t next,
                                 TextList failures);
  // Measures the Trash (no priority given) and publishes its size.
  QFuture<void> measureTrash();
  // A removal batch has ended: the waiters of waitForIdle go on when it was the last.
  void removalEnded();

  // ---- One removal at a time ----
  // Starts a removal: false (and nothing changes) while one is under way.
  bool beginRemoval();
  // The removal and the scan that follows it are over.
  void endRemoval();
  // Runs `steps` as one removal; refused while another is under way.
  QFuture<void> asRemoval(const std::function<QFuture<void>()>& steps);
  // What a batch's worker tells its progress to: the count of the batch
  // under way, which the interface thread reads.
  Safety::Progress batchProgress();
  // Publishes the count of removal `serial` when it changed, and reads it
  // again a tenth of a second later while that removal lasts.
  void readProgress(std::uint64_t serial);
  void setRemovalProgress(RemovalProgress value);
  // The batch's items are all handled: what follows (the scan) shows no count.
  void batchOver();
  // The removal road under a removal already begun (clean's own steps).
  QFuture<void> removeBatch(std::vector<Safety::Item> items, const std::string& reason);
  // A scan after a removal: one that is running was started before the
  // removal ended, so it is waited for and a new one follows.
  QFuture<void> rescanJunk();
  QFuture<void> rescanClutter();
  // Reads the history again and publishes it; finishes once published.
  QFuture<void> reloadHistory();
  // Whether the scans were cancelled: what they bring back is dropped.
  bool scansCancelled() const { return pools_.token().cancelled(); }

  // ---- Private steps of storage, space map and clutter ----
  // The removal of space-map folders under a removal already begun.
  QFuture<void> removeSpaceEntries(std::vector<SpaceEntry> entries);
  // Starts writing the report and the space map on hand to the result cache
  // in the background; nothing waits for it.
  void saveResultsLater();
  // Whether the space map on hand may serve a clutter scan started at `now`.
  bool spaceMapFresh(std::chrono::system_clock::time_point now) const;
  // Journals "scan_clutter" with what is published now.
  void journalClutter(double seconds, std::size_t collected) const;

  // ---- Private steps of performance, start-up and login items ----

  // ---- Private steps of applications, protection and uninstall ----
  // Quits the application when it runs: asks it, looks again up to ten
  // times half a second apart, then forces it and waits half a second more.
  QFuture<void> quitApp(const InstalledApp& app);
  // One look at an application asked to quit; `pass` counts the looks.
  void quitPass(std::shared_ptr<QPromise<void>> done, platform::RunningApp app, int pass);

  // ---- Private steps of the assistant ----
  void setAsking(bool value);
  void setProposals(ProposalList value);
  // Keeps the exchange in the memory file, publishes the memory, journals
  // the exchange and ends the question.
  QFuture<void> keepExchange(std::string question, std::string answer);
  // Removes the measured space-map folder a proposal names, when it may go.
  QFuture<void> deleteProposedFolder(const std::string& path);
  // Runs the safe clean and tells what it freed.
  QFuture<void> cleanSafely();

  // ---- Private steps of the advisor ----
  // Adds the space advice to a report (may measure the space map again).
  QFuture<AdvisorReport> addSpaceAdvice(AdvisorReport report);
  // Records an applied advice in the memory file.
  QFuture<void> remember(const Advice& advice);
  // Changes the memory file under its lock, in a worker, and publishes the
  // value saved.
  QFuture<void> changeMemory(std::function<void(AdvisorMemory&)> change);
  // After an applied advice: remembers it when asked, takes it out of the
  // report and reloads the start-up items.
  QFuture<void> settleApplied(const Advice& advice, bool remembered);
  // Removes the advice with this id from the published report.
  void takeOut(const Advice& advice);
  // Finishes `ms` milliseconds from now on the injected clock.
  QFuture<void> waitOnClock(int ms);

  // ---- Private steps of the disk access watch and shell services ----

  // The services live apart, so that this header need not carry their types.
  std::unique_ptr<StoreServices> ownServices_;
  StoreServices& services_;

  Section section_ = Section::smart;
  JunkList junk_;
  std::int64_t junkSelected_ = 0;
  std::int64_t trashSize_ = 0;
  bool scanningJunk_ = false;
  LaunchItemList launchItems_;
  AppTrustList appTrust_;
  UpdateList updates_;
  bool checkingUpdates_ = false;
  bool scanningProtection_ = false;
  AppList apps_;
  bool loadingApps_ = false;
  BigFileList bigFiles_;
  DuplicateList duplicates_;
  bool scanningClutter_ = false;
  SpaceList spaceMap_;
  monitor::SystemSnapshot snapshot_;
  Series cpuHistory_;
  Series memHistory_;
  ProcessList processes_;
  monitor::MacHealth health_;
  StartupList startup_;
  LoginAppList loginApps_;
  AdvisorReport advisor_;
  bool advising_ = false;
  SessionList sessions_;
  StorageReport storage_;
  bool loadingStorage_ = false;
  OptionalDate storageDate_;
  AdvisorMemory memory_;
  bool asking_ = false;
  ProposalList proposals_;
  QTimer* timer_ = nullptr;
  bool hasDiskAccess_ = false;
  bool permanentDelete_ = true;
  bool watchingActivation_ = false;
  OptionalText toast_;
  TextList lastErrors_;
  std::int64_t totalFreed_ = 0;
  bool measuring_ = false;

  // Removal batches under way (for waitForIdle).
  int removalsRunning_ = 0;

  bool removing_ = false;
  RemovalProgress removalProgress_;
  // Counts the removals, so a late report of an earlier one is dropped.
  std::uint64_t removalSerial_ = 0;
  // The count of the batch under way, shared with its worker.
  struct BatchCount;
  std::shared_ptr<BatchCount> batchCount_;
  // The junk and clutter scans under way (finished when none runs).
  QFuture<void> junkScan_;
  QFuture<void> clutterScan_;

  // ---- Private members of the cleaning road and history ----
  // Callers of waitForIdle waiting for the running batches to end.
  std::vector<std::shared_ptr<QPromise<void>>> idleWaiters_;

  // ---- Private members of storage, space map and clutter ----

  // ---- Private members of performance, start-up and login items ----

  // ---- Private members of applications, protection and uninstall ----

  // ---- Private members of the assistant ----
  // The assistant front: its conversation lasts from one question to the
  // next. Shared with the worker that answers the running question.
  std::shared_ptr<AIAssistant> assistant_;
  // The conversation is to be forgotten once the running question ends.
  bool clearAfterQuestion_ = false;

  // ---- Private members of the advisor ----

  // ---- Private members of the disk access watch and shell services ----
  std::optional<bool> autoCleanPending_;
  int autoCleanChanges_ = 0;  // changes of the automatic cleaning not yet done
  QFuture<void> autoCleanDone_ = QtFuture::makeReadyFuture();


  // Engine work by priority; the last member, so no job outlives the rest.
  work::Pools pools_;
};
