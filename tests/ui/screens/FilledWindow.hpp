/*
 * Prepares a store in which the screens have something to show, in three steps that must run in
 * order. The constructor answers the services the screens call directly, fill() writes the sample
 * data into the fakes, and load() builds the store on those fakes and runs its loading actions one
 * after another. load() does not call fill(), so a test can change the samples between the two.
 * The fakes are shared pointers held by the fixture and by the services, so both see the same
 * data.
 */
#pragma once
// A state object on every fake, filled by its own actions with what each
// section shows, long names included: the whole window can be drawn and
// walked with every screen in use.
#include "AppsScreensFixture.hpp"
#include "FakeAdvisor.hpp"
#include "FakeCleaning.hpp"
#include "FakeSpace.hpp"
#include "PerfScreens.hpp"

#include "state/Store.hpp"
#include "state/StoreServices.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace filled {

// The 64-bit type matters: 16 * G is well beyond what a 32-bit int can hold.
inline constexpr std::int64_t G = 1'000'000'000;
inline constexpr std::int64_t M = 1'000'000;

inline CleanItem junk(const std::string& url, std::int64_t size, bool recommended) {
  CleanItem i = statetest::junkItem(url, size, recommended);
  // Replaces the id from junkItem() with a random one, so the items of a category can be told
  // apart.
  i.id = platform::randomUuid();
  return i;
}

inline JunkCategory category(const std::string& id, const std::string& title, std::vector<CleanItem> items) {
  JunkCategory c;
  c.id = id;
  c.title = title;
  c.icon = "archivebox";
  c.detail = "Fichiers temporaires que les applis recréent toutes seules quand elles en ont besoin.";
  c.items = std::move(items);
  return c;
}

inline LaunchItem launchItem(const std::string& label, LaunchItem::Risk risk, std::vector<std::string> reasons) {
  LaunchItem item;
  // The id comes from the length of the label, so labels used together must differ in length; two
  // of 22 characters would get the same id.
  item.id = appstest::uuid(static_cast<int>(label.size()));
  item.label = label;
  item.plist = "/Library/LaunchAgents/" + label + ".plist";
  item.program = "/Library/Application Support/" + label + "/agent";
  item.risk = risk;
  item.reasons = std::move(reasons);
  return item;
}

inline UpdateItem update(const std::string& name, UpdateItem::Source source) {
  UpdateItem u;
  u.name = name;
  // Older than the version below, so the item stands for an update that is really on offer.
  u.installed = "1.0.12 (4123)";
  u.latest = "2.4.1 (5210)";
  u.source = source;
  return u;
}

class FilledWindow : public appstest::ScreenTest {
 protected:
  FilledWindow() {
    platform::defaults::set("onboarded", true);
    // A fixed number of cores keeps what is drawn from depending on the machine that runs the
    // test.
    table.processorCount = [] { return 8; };
    table.maintenanceTasks = [] { return monitor::MaintenanceTask::all(); };
    table.scanPrivacy = [] {
      PrivacyItem t;
      t.title = "Historique d'un navigateur au nom vraiment très long pour une seule ligne";
      t.detail = "Les pages visitées. Les favoris, mots de passe et cookies restent.";
      t.icon = "globe";
      t.files = {"/tmp/none/trace"};
      t.size = 8 * M;
      return std::vector<PrivacyItem>{t};
    };
    table.privacyBlocked = [](const PrivacyItem&) { return false; };
    // The same 3 * G that fill() gives to the cleaning fakes, so the two sources of the Trash size
    // agree.
    table.measureTrash = [] { return 3 * G; };
    // Does nothing but can be called, so no real updater starts.
    table.startUpdater = [] {};
  }

  void fill() {
    const std::string home = env.home();
    // Recommended and other items are mixed: 1200 + 4 = 1204 Mo recommended and 300 Mo not.
    cleaning->junk = {
        category("caches", "Caches des applis",
                 {junk(home + "/Library/Caches/com.exemple.un-nom-de-cache-particulierement-long-et-bavard", 1'200 * M,
                       true),
                  junk(home + "/Library/Caches/com.exemple.b", 300 * M, false)}),
        category("logs", "Journaux", {junk(home + "/Library/Logs/x.log", 4 * M, true)})};
    cleaning->trashSize = 3 * G;
    CleanSession session;
    session.id = platform::newUuidString();
    // A fixed moment, so the date on the history card is the same on each run.
    session.date = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    for (const auto& [path, restorable] : std::vector<std::pair<std::string, bool>>{
             {"~/Library/Caches/com.exemple.un-cache-au-nom-particulierement-long-pour-la-colonne/Cache.db", true},
             {"~/Library/Logs/x.log", false}}) {
      CleanedItem item;
      item.id = platform::newUuidString();
      item.path = path;
      // The path in the Trash goes with the restorable flag: the first item has both, the second
      // has neither and stands for a file that is gone for good.
      item.trashPath = restorable ? "~/.Trash/Cache.db" : "";
      item.size = 1'200 * M;
      item.restorable = restorable;
      session.items.push_back(item);
    }
    // The outer list holds the answers to successive readings and the inner one the sessions of an
    // answer: here one reading with one session.
    cleaning->histories = {{session}};
    fakes->apps = {AppList{
        {appstest::uuid(1), "/Applications/Éditeur de photos professionnel avec un nom interminable.app",
         "Éditeur de photos professionnel avec un nom interminable", "com.exemple.photos", 2 * G, std::nullopt},
        {appstest::uuid(2), "/Applications/Notes.app", "Notes", "com.exemple.notes", 40 * M, std::nullopt}}};
    fakes->launchItems = {
        launchItem("com.exemple.agent-de-mise-a-jour-automatique-tres-bavard", LaunchItem::Risk::suspicious,
                   {"Non signé", "Se relance sans cesse", "Lance un script depuis un dossier caché"}),
        launchItem("com.exemple.sauvegarde", LaunchItem::Risk::ok, {})};
    fakes->feeds = {update("Un lecteur multimédia au nom bien trop long pour sa colonne", UpdateItem::Source::sparkle)};
    fakes->brew = {update("ffmpeg", UpdateItem::Source::formula)};
    space->report = volumeReport();
    // One big file gets this date of opening and the other none, so both forms of the row are
    // drawn.
    const ClutterScanner::Date opened{std::chrono::seconds(1'700'000'000)};
    space->files = {{home + "/Movies/Un film de vacances au nom vraiment très long pour sa colonne.mov", 3 * G, opened},
                    {home + "/Downloads/installeur.dmg", 800 * M, std::nullopt}};
    space->map = {statetest::entry(home + "/Library/Containers/com.exemple.un-conteneur-au-nom-tres-long/Data", 3 * G,
                                   SpaceRisk::Level::review),
                  statetest::entry(home + "/Downloads", 900 * M, SpaceRisk::Level::safe)};
    {
      // The live figures are shared with the code that samples them, so they are written under
      // their mutex. The braces end the lock before the advisor's data is set.
      std::lock_guard lock(live->mutex);
      live->processes = {perfui::process(11, "Navigateur Web avec un nom de processus très long", 84.2, 1'400 * M, true, true),
                         perfui::process(12, "Compilateur", 61, 700 * M),
                         perfui::process(14, "systemd-journald", 2, 30 * M, false)};
      live->startup = {{"com.exemple.sauvegarde-automatique-de-tous-les-documents", "/p/a.plist",
                        "/usr/local/bin/sauvegarde", true}};
      live->loginApps = {{"Messagerie", "/Applications/Messagerie.app"}};
      live->snapshot.cpu = 0.42;
      live->snapshot.memUsed = 9'800 * M;
      live->snapshot.memTotal = 16 * G;
      live->snapshot.diskFree = 142 * G;
      live->snapshot.diskTotal = 494 * G;
      // In seconds: 8 × 86400 = 691200, eight days, which fits the advice below about more than a
      // week without a restart.
      live->health.uptime = 8 * 86400;
      live->health.swapUsed = 2'500 * M;
      live->health.battery = monitor::MacHealth::Battery{76, true, 318, 0.91, 0};
    }
    Advice restart = statetest::makeAdvice("Redémarre ton Mac, il tourne depuis plus d'une semaine sans pause",
                                           Advice::Restart{}, Advice::Impact::high);
    restart.reason = "Un redémarrage libère la mémoire que les applis gardent et termine les mises à jour en attente.";
    advisor->analysis.advice = {restart};
    advisor->analysis.kept = {{platform::newUuidString(), "Éditeur de photos professionnel", "Ouvert cette semaine."}};
    advisor->analysis.summary = "Ton Mac va bien dans l'ensemble ; la mémoire d'échange grossit.";
  }

  // The state object on every fake, filled by its own actions.
  void load() {
    // The fakes go into the services while the store is being made, before its first action, and
    // they share one recorder.
    makeStore([this](StoreServices& s) {
      statetest::addCleaningFakes(s, rec, cleaning);
      statetest::addSpaceFakes(s, rec, space);
      perfui::addLive(s, rec, live);
      statetest::addAdvisorFakes(s, rec, advisor);
    });
    // Each load is awaited before the next starts, so the store's state builds up in a fixed
    // order.
    statetest::await(store->scanJunk());
    statetest::await(store->loadApps());
    statetest::await(store->scanProtection());
    statetest::await(store->checkUpdates());
    statetest::await(store->loadStorage());
    statetest::await(store->scanClutter());
    // Twelve samples in a row give the live screens a run of readings instead of a single one.
    for (int i = 0; i < 12; ++i) perfui::sample(*store);
    store->loadStartup();
    store->loadLoginApps();
    // The future is kept instead of awaited at once: the advisor waits on the test clock, so the
    // clock has to be moved on before the await can end.
    const QFuture<void> advice = store->runAdvisor();
    statetest::passAdvisorWaits(clock);
    statetest::await(advice);
    store->loadHistory();
    // The startup items, login apps and history were asked for without a future to await; this
    // lets their results arrive before the test goes on.
    appstest::drain();
  }

  // Created with the fixture, so fill() can write to them before a store exists.
  std::shared_ptr<statetest::CleaningScript> cleaning = std::make_shared<statetest::CleaningScript>();
  std::shared_ptr<statetest::SpaceFakes> space = std::make_shared<statetest::SpaceFakes>();
  std::shared_ptr<perfui::Live> live = std::make_shared<perfui::Live>();
  std::shared_ptr<statetest::AdvisorFakes> advisor = std::make_shared<statetest::AdvisorFakes>();

  static StorageReport volumeReport() {
    StorageReport r;
    r.total = 500 * G;
    r.free = 120 * G;
    // The slices add up to 95 + 60 + 40 + 140 = 335 G, while 500 - 120 = 380 G are in use, so 45 G
    // belong to no named slice.
    r.slices = {{"Documents et médias", "doc.fill", Color::orange, 95 * G, {}},
                {"Données des applis", "tray.full.fill", Color::teal, 60 * G, {}},
                {"Applications", "square.grid.2x2.fill", Color::blue, 40 * G, {}},
                {"macOS et système", "applelogo", Color::secondary, 140 * G, {}}};
    return r;
  }
};

}  // namespace filled
