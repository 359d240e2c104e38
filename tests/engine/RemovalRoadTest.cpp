// The removal road: protected items refused, items deleted or moved to the
// Trash by the deletion mode, one "trash_item" record per item, and the items
// refused for lack of permission removed together by one administrator
// script (run for real by /bin/sh as root in the throw-away home).
#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

namespace {

// Whether the test home's file system reports birth times.
bool birthTimesHere() {
  // Compares nothing by itself: an identity that cannot be read, or one without a birth time,
  // gives false, and the tests then leave "trash_btime_ns" out of the keys they expect.
  const auto here = platform::trash::identityOf(Files::home());
  return here && here->birthNs.has_value();
}

namespace admin = platform::admin;
namespace fileops = platform::fileops;
namespace fs = std::filesystem;
using fixtures::makeLink;
using fixtures::readFile;
using fixtures::writeFile;
using nlohmann::json;
using testsupport::eventNames;
using testsupport::FaultGuard;
using testsupport::journalRecords;

// The caller's own keys of a record (without "event", "time", "version").
std::set<std::string> keysOf(const json& record) {
  // The tests compare this set for equality, so a key the road adds to a record breaks them just
  // as a lost one does. The three names left out are not part of what the tests state about a
  // record.
  std::set<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (it.key() != "event" && it.key() != "time" && it.key() != "version") keys.insert(it.key());
  }
  return keys;
}

// Counts the administrator runs and answers them: by default through the
// real shell (as root, in the throw-away home).
struct RunnerSpy {
  int calls = 0;
  std::vector<std::string> scripts;
  // Left empty, the script goes to admin::runReal. A test may set it to give a canned result, to
  // change the disk before answering, or to do its own work and then call runReal itself.
  std::function<admin::RunResult(const std::string&)> answer;
  RunnerSpy() {
    // The installed function holds `this`, so the spy has to stay where it was built for as long
    // as it is installed. Each script is counted and kept before it is answered, so what the
    // answer does cannot hide a call.
    admin::setRunnerForTests([this](const std::string& s) {
      ++calls;
      scripts.push_back(s);
      return answer ? answer(s) : admin::runReal(s);
    });
  }
  // An empty function takes the spy out again. Without it a later administrator run would call
  // into an object that no longer exists.
  ~RunnerSpy() { admin::setRunnerForTests({}); }
};

// A batch as a caller runs it: "clean_start", the road, "clean_done".
Safety::Result cleanBatch(const std::vector<Safety::Item>& items) {
  // The road writes neither of the two outer events: tests that call Safety::trash directly see
  // only "trash_item" and "admin_command" records.
  Journal::log("clean_start", {{"reason", "test"}, {"count", items.size()}});
  Safety::Result r = Safety::trash(items);
  Journal::log("clean_done",
               {{"reason", "test"}, {"moved", r.moved}, {"freed", r.freed}, {"errors", r.errors.size()}});
  return r;
}

// The entries of the Trash not in `before`.
std::set<std::string> newInTrash(const std::string& trashDir, const std::set<std::string>& before = {}) {
  // With an error code given, a folder that does not exist yields no entries instead of throwing,
  // so a Trash not yet created reads as an empty set. With the default `before` this lists any
  // folder whole.
  std::set<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(trashDir, ec)) {
    std::string n = e.path().filename().string();
    if (before.count(n) == 0) out.insert(n);
  }
  return out;
}

// The parameter is the deletion mode: true deletes for good, false moves to the Trash. Each test
// of this fixture therefore runs twice, and the branches on permanent() hold what differs between
// the two runs.
class RemovalRoad : public ::testing::TestWithParam<bool> {
 protected:
  // The setting is written through the defaults and read back through Safety, so a test cannot go
  // on in the wrong mode if the two disagree. `env` is a member and is already built here, before
  // the setting is written.
  void SetUp() override {
    ASSERT_TRUE(platform::defaults::set("permanentDelete", GetParam()));
    ASSERT_EQ(Safety::permanentDelete(), GetParam());
  }
  bool permanent() const { return GetParam(); }
  std::string trashDir() const { return env.inHome(".local/share/Trash/files"); }
  testsupport::TestEnv env;
};

// One batch mixes refused, removable and absent items, so that the counts, the error texts and the
// order of the journal can be checked against each other in both modes.
TEST_P(RemovalRoad, BatchOnAFixtureHome) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  RunnerSpy spy;
  const std::string outside = env.base() + "/outside.txt";
  writeFile(outside, "outside");
  writeFile(env.inHome("Documents/keep.txt"), "keep");
  const std::string file = env.inHome("Library/Caches/com.example/data.bin");
  fixtures::makeFile(file, 5000);
  // Read before the batch, because afterwards the file is gone from this path and its bytes are
  // compared with those of the entry in the Trash.
  const std::string fileBytes = readFile(file);
  const std::string folder = env.inHome("Library/Caches/com.example.folder");
  writeFile(folder + "/a.txt", "a");
  writeFile(folder + "/sub/b.txt", "b");
  // The link points at a personal file outside the folder. Removing the folder has to take the
  // link alone, which the later reads of keep.txt check.
  makeLink(env.inHome("Documents/keep.txt"), folder + "/link");
  const std::string gone = env.inHome("Library/Caches/gone.tmp");  // removed before the road runs
  const std::string log = env.inHome("Library/Logs/app.log");
  writeFile(log, "log");

  // The sizes are what the caller claims, not what is on the disk: data.bin holds 5000 bytes but
  // is given as 8192. The total freed and the "size" of each record are expected to follow these
  // numbers.
  const std::vector<Safety::Item> items = {{outside, 4096},           {env.inHome("Documents"), 1},
                                           {file, 8192},              {folder, 12288},
                                           {gone, 4096},              {log, 100}};
  Safety::Result r = cleanBatch(items);

  // The item already gone leaves the batch in both modes: no record, no
  // error, no bytes.
  const std::vector<std::string> expectedErrors = {"Protégé, ignoré : " + outside,
                                                   "Protégé, ignoré : " + env.inHome("Documents")};
  EXPECT_EQ(r.moved, 3);
  // 8192 + 12288 + 100 = 20580, the claimed sizes of the three items removed. The protected ones
  // (4096 and 1) and the absent one (4096) add nothing.
  EXPECT_EQ(r.freed, 8192 + 12288 + 100);
  EXPECT_EQ(r.errors, expectedErrors);
  // A protected item is refused outright. It is not a permission failure, so it must not lead to a
  // password prompt.
  EXPECT_EQ(spy.calls, 0);
  EXPECT_EQ(readFile(outside), "outside");
  EXPECT_EQ(readFile(env.inHome("Documents/keep.txt")), "keep");
  for (const std::string& p : {file, folder, log}) EXPECT_FALSE(fileops::exists(p)) << p;

  const std::vector<json> lines = journalRecords();
  // Six items give five "trash_item" records, in the order of the batch: the absent one, fifth in
  // the list, leaves no gap, so app.log comes right after the folder.
  ASSERT_EQ(eventNames(lines), (std::vector<std::string>{"clean_start", "trash_item", "trash_item", "trash_item",
                                                         "trash_item", "trash_item", "clean_done"}));
  const std::set<std::string> plain = {"path", "size", "result"};
  std::set<std::string> trashed = {"path",      "size",      "result",           "trash_path",
                                   "trash_dev", "trash_ino", "trash_entry_size", "trash_mtime_ns"};
  // The birth time goes with them where the file system reports one.
  if (birthTimesHere()) trashed.insert("trash_btime_ns");
  // Points past "clean_start", so that rec[0] to rec[4] are the five item records.
  const json* rec = &lines[1];
  EXPECT_EQ(rec[0].at("path"), outside);
  EXPECT_EQ(rec[0].at("result"), "protected");
  EXPECT_EQ(rec[0].at("size"), 4096);
  EXPECT_EQ(keysOf(rec[0]), plain);
  EXPECT_EQ(rec[1].at("path"), "~/Documents");
  EXPECT_EQ(rec[1].at("result"), "protected");
  EXPECT_EQ(rec[2].at("path"), "~/Library/Caches/com.example/data.bin");
  EXPECT_EQ(rec[3].at("path"), "~/Library/Caches/com.example.folder");
  EXPECT_EQ(rec[3].at("size"), 12288);
  EXPECT_EQ(rec[4].at("path"), "~/Library/Logs/app.log");
  if (permanent()) {
    for (int i : {2, 3, 4}) {
      EXPECT_EQ(rec[i].at("result"), "deleted") << i;
      EXPECT_EQ(keysOf(rec[i]), plain) << i;
    }
  } else {
    for (int i : {2, 3, 4}) {
      EXPECT_EQ(rec[i].at("result"), "trashed") << i;
      EXPECT_EQ(keysOf(rec[i]), trashed) << i;
      // The identity is that of the entry now in the Trash.
      const auto entry = platform::trash::identityOf(Files::expandTilde(rec[i].at("trash_path").get<std::string>()));
      ASSERT_TRUE(entry.has_value()) << i;
      EXPECT_EQ(rec[i].at("trash_ino").get<std::uint64_t>(), entry->inode) << i;
      EXPECT_EQ(rec[i].at("trash_dev").get<std::uint64_t>(), entry->device) << i;
      EXPECT_EQ(rec[i].at("trash_entry_size").get<std::int64_t>(), entry->size) << i;
      EXPECT_EQ(rec[i].at("trash_mtime_ns").get<std::int64_t>(), entry->mtimeNs) << i;
      if (entry->birthNs) EXPECT_EQ(rec[i].at("trash_btime_ns").get<std::int64_t>(), *entry->birthNs) << i;
    }
    // No entry of these names was in the Trash before, so each item keeps its own name there,
    // without the seconds that the administrator pass adds.
    EXPECT_EQ(rec[2].at("trash_path"), "~/.local/share/Trash/files/data.bin");
    EXPECT_EQ(rec[3].at("trash_path"), "~/.local/share/Trash/files/com.example.folder");
    EXPECT_EQ(rec[4].at("trash_path"), "~/.local/share/Trash/files/app.log");
    EXPECT_EQ(readFile(trashDir() + "/data.bin"), fileBytes);
    EXPECT_EQ(readFile(trashDir() + "/com.example.folder/sub/b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(trashDir() + "/com.example.folder/link"));
    EXPECT_EQ(readFile(trashDir() + "/app.log"), "log");
  }
}

// No item means no trace at all: not a record, not an error, not an administrator run, in either
// mode.
TEST_P(RemovalRoad, EmptyListDoesNothing) {
  RunnerSpy spy;
  Safety::Result r = Safety::trash({});
  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(r.freed, 0);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(journalRecords().empty());
  EXPECT_EQ(spy.calls, 0);
}

// Two items go by the ordinary road and three are refused with a permission error. The three must
// be handled by a single script, hence one password prompt, and end with the same counts as if
// they had gone directly.
TEST_P(RemovalRoad, PermissionFailuresShareOneAdministratorScript) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  if (::geteuid() != 0) GTEST_SKIP() << "runs the administrator script for real as root";
  RunnerSpy spy;
  writeFile(env.inHome("Documents/keep.txt"), "keep");
  const std::string first = env.inHome("Library/Caches/first.txt");
  // The next item has the same last name in another folder, so in Trash mode the two compete for
  // one destination name.
  const std::string a = env.inHome("Library/Caches/A/same.txt");
  const std::string b = env.inHome("Library/Caches/B/same.txt");
  const std::string link = env.inHome("Library/Caches/shortcut");
  const std::string last = env.inHome("Library/Caches/last.txt");
  writeFile(first, "first");
  writeFile(a, "A");
  writeFile(b + "/inner.txt", "B");  // a folder
  makeLink(env.inHome("Documents/keep.txt"), link);
  writeFile(last, "last");
  // Another owner is set so that the script's change of owner can be seen. For the folder only the
  // file inside it is changed, which shows that the change goes down into folders.
  ASSERT_EQ(::lchown(a.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::lchown((b + "/inner.txt").c_str(), 65534, 65534), 0);

  // Names the pass must not take: "same.txt S" for the seconds around now.
  fixtures::makeDir(trashDir());
  const long long now = static_cast<long long>(std::time(nullptr));
  // From now - 1 to now + 120 inclusive makes 122 taken names, so "same.txt S" is occupied
  // whichever second the pass picks within that range, even if the test runs slowly.
  for (long long s = now - 1; s <= now + 120; ++s) writeFile(trashDir() + "/same.txt " + std::to_string(s), "old");
  const std::set<std::string> before = newInTrash(trashDir());

  // Root would not be stopped by ordinary file permissions, so the refusals are injected for these
  // three paths. EACCES is used in one mode and EPERM in the other; both have to lead to the
  // administrator script.
  FaultGuard fault({a, b, link}, permanent() ? EACCES : EPERM);
  Safety::Result r = cleanBatch({{first, 10}, {a, 20}, {b, 30}, {link, 40}, {last, 50}});

  EXPECT_EQ(spy.calls, 1);
  EXPECT_EQ(r.moved, 5);
  // 10 + 20 + 30 + 40 + 50: items removed by the script count exactly like those removed directly.
  EXPECT_EQ(r.freed, 150);
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  for (const std::string& p : {first, a, b, link, last}) EXPECT_FALSE(fileops::exists(p)) << p;
  EXPECT_EQ(readFile(env.inHome("Documents/keep.txt")), "keep");  // the link's target

  const std::vector<json> lines = journalRecords();
  // The direct removals are recorded first, so last.txt, fifth in the batch, comes before the
  // three refused items. Their records follow "admin_command" because their outcome is known only
  // once the script has run.
  ASSERT_EQ(eventNames(lines), (std::vector<std::string>{"clean_start", "trash_item", "trash_item", "admin_command",
                                                         "trash_item", "trash_item", "trash_item", "clean_done"}));
  EXPECT_EQ(lines[1].at("path"), "~/Library/Caches/first.txt");
  EXPECT_EQ(lines[2].at("path"), "~/Library/Caches/last.txt");
  EXPECT_EQ(lines[3].at("command"), spy.scripts.at(0));
  EXPECT_EQ(lines[3].at("error"), "");
  const char* adminPaths[] = {"~/Library/Caches/A/same.txt", "~/Library/Caches/B/same.txt",
                              "~/Library/Caches/shortcut"};
  const int sizes[] = {20, 30, 40};
  // lines[4] to lines[6] are the refused items in batch order. Unlike the records of ordinary
  // moves, these carry "admin" and "error" and no "trash_path", so the destinations are worked out
  // from the Trash itself further down.
  for (int i = 0; i < 3; ++i) {
    const json& rec = lines[4 + i];
    // A move into the Trash also names the entry it became there.
    std::set<std::string> keys =
        permanent() ? std::set<std::string>{"path", "size", "admin", "result", "error"}
                    : std::set<std::string>{"path",      "size",      "admin",            "result",        "error",
                                            "trash_dev", "trash_ino", "trash_entry_size", "trash_mtime_ns"};
    if (!permanent() && birthTimesHere()) keys.insert("trash_btime_ns");
    EXPECT_EQ(keysOf(rec), keys);
    EXPECT_EQ(rec.at("path"), adminPaths[i]);
    EXPECT_EQ(rec.at("size"), sizes[i]);
    EXPECT_EQ(rec.at("admin"), true);
    EXPECT_EQ(rec.at("result"), permanent() ? "deleted" : "trashed");
    EXPECT_EQ(rec.at("error"), "");
  }

  if (permanent()) {
    // Deleting for good through the script must not leave anything in the Trash: only the names
    // planted above are still there.
    EXPECT_EQ(newInTrash(trashDir(), before), std::set<std::string>{});
    return;
  }
  // Trash mode: "<name> <seconds>", distinct, never one already there, and
  // owned by the user again; the link went as the link.
  const std::set<std::string> added = newInTrash(trashDir(), before);
  // Two entries from the ordinary road, under their plain names, and three from the script.
  ASSERT_EQ(added.size(), 5u);
  EXPECT_EQ(added.count("first.txt"), 1u);
  EXPECT_EQ(added.count("last.txt"), 1u);
  std::string secs;
  for (const std::string& n : added) {
    // "shortcut " is 9 characters long, so substr(9) leaves the seconds. This name was not
    // planted, so it has the simple form and tells which second the pass used; the clock may have
    // moved on since `now` was read.
    if (n.rfind("shortcut ", 0) == 0) secs = n.substr(9);
  }
  ASSERT_FALSE(secs.empty());
  // The second has to lie within the planted range. Outside it "same.txt S" would have been free,
  // and the numbered names expected below would not follow.
  EXPECT_GE(std::atoll(secs.c_str()), now - 1);
  EXPECT_LE(std::atoll(secs.c_str()), now + 120);
  // With "same.txt S" planted, the first item takes "same.txt 2 S". The second finds that name
  // chosen within the same pass and takes "same.txt 3 S".
  const std::string toA = trashDir() + "/same.txt 2 " + secs;
  const std::string toB = trashDir() + "/same.txt 3 " + secs;
  EXPECT_EQ(readFile(toA), "A");
  EXPECT_EQ(readFile(toB + "/inner.txt"), "B");
  EXPECT_TRUE(fs::is_symlink(trashDir() + "/shortcut " + secs));
  const std::string toLink = trashDir() + "/shortcut " + secs;
  const std::string destinations[] = {toA, toB, toLink};
  for (int i = 0; i < 3; ++i) {
    const auto entry = platform::trash::identityOf(destinations[i]);
    ASSERT_TRUE(entry.has_value()) << destinations[i];
    EXPECT_EQ(lines[4 + i].at("trash_ino").get<std::uint64_t>(), entry->inode) << destinations[i];
    EXPECT_EQ(lines[4 + i].at("trash_mtime_ns").get<std::int64_t>(), entry->mtimeNs) << destinations[i];
  }
  // lstat reads the entry itself. The file inside the folder is checked too, since it was given to
  // another owner above and only a recursive change brings it back.
  for (const std::string& p : {toA, toB, toB + "/inner.txt"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid()) << p;
  }
  for (const std::string& n : before) EXPECT_EQ(readFile(trashDir() + "/" + n), "old") << n;
}

// The run's answer is replaced by canned ones. What counts for each item is whether something is
// still at its path afterwards, not whether the run as a whole reported success.
TEST_P(RemovalRoad, RefusedOrPartialAdministratorRun) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  struct Case {
    admin::RunResult answer;
    bool removeFirst;          // the run takes the first item away itself
    std::string recordError;   // in the records of the items left
    std::string textReason;    // in the error texts
  };
  // A failed run puts its own message in the records, or "Erreur inconnue" when that message is
  // empty, while the user's text stays the same. A run that reports success but leaves an item
  // gives "toujours présent" in both places. In the last two cases x goes and y stays, so one
  // batch ends with one success and one error.
  const Case cases[] = {
      {{false, "Requête refusée par l’utilisateur.", "d"}, false, "Requête refusée par l’utilisateur.",
       "mot de passe administrateur refusé"},
      {{false, "", "Le script s’est terminé avec le code 1."}, false, "Erreur inconnue",
       "mot de passe administrateur refusé"},
      {{true, "", ""}, false, "toujours présent", "toujours présent"},
      {{false, "rm: partiel", "d"}, true, "rm: partiel", "mot de passe administrateur refusé"},
      {{true, "", ""}, true, "toujours présent", "toujours présent"},
  };
  for (const Case& c : cases) {
    // Each case gets its own home, so files and journal records do not carry over from the case
    // before. The mode is set again because SetUp wrote it for the fixture's own home.
    testsupport::TestEnv local;
    ASSERT_TRUE(platform::defaults::set("permanentDelete", permanent()));
    const std::string x = local.inHome("Library/Caches/x.bin");
    const std::string y = local.inHome("Library/Caches/y.bin");
    writeFile(x, "x");
    writeFile(y, "y");
    RunnerSpy spy;
    spy.answer = [&](const std::string&) {
      if (c.removeFirst) fs::remove(x);
      return c.answer;
    };
    FaultGuard fault({x, y}, EACCES);
    Safety::Result r = Safety::trash({{x, 7}, {y, 9}});
    EXPECT_EQ(spy.calls, 1);
    EXPECT_TRUE(fileops::exists(y));
    std::vector<std::string> errors;
    if (!c.removeFirst) errors.push_back("x.bin : " + c.textReason);
    errors.push_back("y.bin : " + c.textReason);
    EXPECT_EQ(r.errors, errors);
    EXPECT_EQ(r.moved, c.removeFirst ? 1 : 0);
    // Only x can go, so the total is its 7 bytes or nothing; the 9 of y never count. That holds
    // even for the case where the run itself reports failure.
    EXPECT_EQ(r.freed, c.removeFirst ? 7 : 0);

    const std::vector<json> lines = journalRecords();
    // The road is called without the caller's outer events, so the command comes first and the two
    // items follow in batch order.
    ASSERT_EQ(eventNames(lines), (std::vector<std::string>{"admin_command", "trash_item", "trash_item"}));
    const json& xr = lines[1];
    const json& yr = lines[2];
    EXPECT_EQ(keysOf(yr), (std::set<std::string>{"path", "size", "admin", "result", "error"}));
    EXPECT_EQ(yr.at("result"), "error");
    EXPECT_EQ(yr.at("error"), c.recordError);
    EXPECT_EQ(yr.at("admin"), true);
    if (c.removeFirst) {
      EXPECT_EQ(xr.at("result"), permanent() ? "deleted" : "trashed");
      EXPECT_EQ(xr.at("error"), "");
    } else {
      EXPECT_EQ(xr.at("result"), "error");
      EXPECT_EQ(xr.at("error"), c.recordError);
    }
  }
}

// Names the shell must see whole: quotes, a backslash, a command
// substitution, a semicolon, a line feed, a leading "-", back quotes.
const std::vector<std::string> kAwkwardNames = {
    "it's",         "dq\"uote",  "back\\slash", "sub$(touch PWNED)st", "semi;colon rm -rf ..",
    "new\nline",    "-n leading", "`touch PWNED2`", "two  spaces", "'; touch PWNED3; '",
};

// Maps each path below `home` to its content, or to "dir" for a folder, so that two snapshots can
// be compared for anything added, lost or changed. Three areas are left out; .local holds the
// Trash, which is meant to change in Trash mode. An error in the walk ends it early without a
// failure.
std::map<std::string, std::string> snapshot(const std::string& home) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), home).string();
    if (rel == ".local" || rel.rfind(".local/", 0) == 0 || rel.rfind("Library/Application Support", 0) == 0 ||
        rel.rfind("Library/Preferences", 0) == 0) {
      continue;
    }
    out[rel] = it->is_directory() ? "dir" : readFile(it->path().string());
  }
  return out;
}

// Names full of shell syntax go through the real shell. Besides the items themselves going, the
// rest of the home has to be exactly as before.
TEST_P(RemovalRoad, AwkwardNamesReachTheShellWhole) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  if (::geteuid() != 0) GTEST_SKIP() << "runs the administrator script for real as root";
  // Anything a broken quoting ran would land in the home.
  const std::string oldCwd = fs::current_path().string();
  // The commands hidden in the names use relative paths, so whatever they created from this
  // working directory would show up in the snapshot of the home.
  fs::current_path(env.home());
  // These two files sit beside and above the items, where a stray removal of the parent folder
  // would reach them.
  writeFile(env.inHome("Library/Caches/bystander.txt"), "stay");
  writeFile(env.inHome("Library/Caches/dir/other.txt"), "stay");
  std::set<std::string> paths;
  std::vector<Safety::Item> items;
  for (const std::string& n : kAwkwardNames) {
    const std::string p = env.inHome("Library/Caches/dir/" + n);
    writeFile(p, "content of " + n);
    paths.insert(p);
    items.push_back({p, 1});
  }
  auto expected = snapshot(env.home());
  // What should remain is the home as it is now, less the items. The keys of the snapshot are
  // relative paths, so the items are made relative in the same way.
  for (const std::string& p : paths) expected.erase(fs::relative(p, env.home()).string());

  RunnerSpy spy;
  Safety::Result r;
  {
    FaultGuard fault(paths, EACCES);
    r = Safety::trash(items);
  }
  // Put back before the checks, since a failing ASSERT returns at once and would leave the process
  // standing in the test's home.
  fs::current_path(oldCwd);
  EXPECT_EQ(spy.calls, 1);
  EXPECT_EQ(r.moved, static_cast<int>(items.size()));
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(snapshot(env.home()), expected);
  for (const std::string& p : paths) EXPECT_FALSE(fileops::exists(p)) << p;

  if (permanent()) {
    // The Trash may be absent or empty. Its existence is tested first because is_empty throws for
    // a path that is not there.
    EXPECT_FALSE(fs::exists(trashDir()) && !fs::is_empty(trashDir()));
    return;
  }
  const std::set<std::string> added = newInTrash(trashDir());
  // In Trash mode the script changes into the Trash, so a file created by a badly quoted name
  // could land there instead of in the home. The exact count would show it.
  ASSERT_EQ(added.size(), kAwkwardNames.size());
  for (const std::string& n : kAwkwardNames) {
    bool found = false;
    for (const std::string& t : added) {
      // Accepts the full name, one space, then digits only. For "it's" (4 characters) the digits
      // start at index 5, so "it's 1700000000" matches, while a numbered "it's 2 1700000000" would
      // not because of its second space.
      if (t.rfind(n + " ", 0) == 0 && t.find_first_not_of("0123456789", n.size() + 1) == std::string::npos) {
        found = true;
        EXPECT_EQ(readFile(trashDir() + "/" + t), "content of " + n);
      }
    }
    EXPECT_TRUE(found) << n;
  }
}

// Pins the exact command given to the administrator for one item whose name holds a quote and
// whose folder is reached through a link.
TEST_P(RemovalRoad, ScriptText) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string dir = env.inHome("Library/Caches");
  const std::string item = dir + "/it's";
  writeFile(item, "q");
  makeLink(dir, env.inHome("via"));  // the script names the resolved folder
  RunnerSpy spy;
  // Reports success without touching anything, since only the text of the script matters here.
  spy.answer = [](const std::string&) { return admin::RunResult{true, "", ""}; };
  // The ordinary removal is tried at the path as the caller gave it, so the refusal is set on the
  // "via" path and not on the resolved one.
  FaultGuard fault({env.inHome("via/it's")}, EACCES);
  Safety::trash({{env.inHome("via/it's"), 1}});
  ASSERT_EQ(spy.scripts.size(), 1u);
  // Inside single quotes a quote is written by closing them, adding an escaped quote and opening
  // them again: it's becomes 'it'\''s'.
  const std::string src = "'" + dir + "/it'\\''s'";
  if (permanent()) {
    // "--" ends the options, so a path cannot be read as one, and --one-file-system keeps rm from
    // going into a file system mounted inside the item.
    EXPECT_EQ(spy.scripts[0], "rm -rf --one-file-system -- " + src);
    return;
  }
  const std::string& s = spy.scripts[0];
  // After cd -P the script compares where it really is with the expected path, so a link on the
  // way to the Trash stops it before the move. The destination is then relative to that folder; mv
  // -n does not replace an existing entry, and -T keeps mv from moving the item into a folder of
  // that name.
  const std::string head = "cd -P '" + trashDir() + "' && [ \"$(pwd -P)\" = '" + trashDir() + "' ] && mv -n -T -- " +
                           src + " './it'\\''s ";
  ASSERT_EQ(s.rfind(head, 0), 0u) << s;
  const size_t end = s.find('\'', head.size());
  ASSERT_NE(end, std::string::npos);
  const std::string secs = s.substr(head.size(), end - head.size());
  EXPECT_EQ(secs.find_first_not_of("0123456789"), std::string::npos) << s;
  const std::string dest = "'./it'\\''s " + secs + "'";
  // mv -n may leave the item where it was without failing, so the owner is changed only once the
  // source is gone. Both tests are needed because -e follows links and is false for a dangling
  // one, which -L still sees. With -h a link itself changes owner, not its target.
  EXPECT_EQ(s, head + secs + "' && [ ! -e " + src + " ] && [ ! -L " + src + " ] && chown -R -h -- " +
                   Safety::shellQuote(platform::userName()) + " " + dest);
}

// The seconds of the pass as the script names them: "./<name> <secs>'".
std::string secondsIn(const std::string& script, const std::string& name) {
  // The name has to be one that quoting leaves unchanged. For x.bin in a script holding './x.bin
  // 1700000000' the answer is "1700000000"; a script without such a destination gives an empty
  // string.
  const std::string head = "'./" + name + " ";
  const size_t at = script.find(head);
  if (at == std::string::npos) return {};
  const size_t end = script.find('\'', at + head.size());
  return script.substr(at + head.size(), end - at - head.size());
}

// Trash mode: what appears at a chosen destination after the choice (a
// file, a link to a folder, a folder) is neither replaced, entered, followed
// nor given to the user; and a Trash that is a link is not entered by the
// administrator pass.
TEST(RemovalRoadAdmin, TakenOrLinkedDestinationsAreLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the administrator script for real as root";
  for (const bool linkedTrash : {false, true}) {
    testsupport::TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
    const std::string elsewhere = env.inHome("elsewhere");
    fixtures::makeDir(elsewhere);
    const std::string trashDir = env.inHome(".local/share/Trash/files");
    // The link stands where the Trash's folder should be, and `elsewhere` is checked at the end
    // for anything that came through it.
    if (linkedTrash) makeLink(env.inHome("elsewhere"), trashDir);
    const std::string x = env.inHome("Library/Caches/x.bin");
    const std::string y = env.inHome("Library/Caches/y.bin");
    const std::string z = env.inHome("Library/Caches/z.bin");
    for (const std::string& p : {x, y, z}) writeFile(p, "item");
    RunnerSpy spy;
    // The script is already written when this runs, so the destinations are fixed but not yet
    // used. Planting entries at this point, then running the real script, recreates names being
    // taken between the choice and the move.
    spy.answer = [&](const std::string& script) {
      if (!linkedTrash) {
        const std::string dx = trashDir + "/x.bin " + secondsIn(script, "x.bin");
        const std::string dy = trashDir + "/y.bin " + secondsIn(script, "y.bin");
        const std::string dz = trashDir + "/z.bin " + secondsIn(script, "z.bin");
        // One obstacle of each kind: a file that could be overwritten, a link that could be
        // followed into `elsewhere`, and a folder that could be entered. The file and the folder
        // belong to another user, so a wrong change of owner would be visible.
        writeFile(dx, "planted");
        EXPECT_EQ(::lchown(dx.c_str(), 65534, 65534), 0);
        makeLink(elsewhere, dy);
        writeFile(dz + "/inside.txt", "planted");
        EXPECT_EQ(::lchown(dz.c_str(), 65534, 65534), 0);
      }
      return admin::runReal(script);
    };
    Safety::Result r;
    {
      FaultGuard fault({x, y, z}, EACCES);
      r = Safety::trash({{x, 1}, {y, 1}, {z, 1}});
    }
    // A linked Trash is refused by the ordinary road already, before any
    // password prompt.
    EXPECT_EQ(spy.calls, linkedTrash ? 0 : 1);
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(r.errors.size(), 3u);
    // A refused move has to leave the source complete, whichever of the two reasons stopped it.
    for (const std::string& p : {x, y, z}) EXPECT_EQ(readFile(p), "item") << p;
    if (linkedTrash) {
      EXPECT_TRUE(fs::is_empty(elsewhere));
      continue;
    }
    const std::string secs = secondsIn(spy.scripts.at(0), "x.bin");
    const std::string dx = trashDir + "/x.bin " + secs;
    const std::string dz = trashDir + "/z.bin " + secs;
    EXPECT_EQ(readFile(dx), "planted");
    EXPECT_TRUE(fs::is_symlink(trashDir + "/y.bin " + secs));
    // The planted folder still holds only its own file, so z.bin was not moved into it.
    EXPECT_EQ(newInTrash(dz), std::set<std::string>{"inside.txt"});
    EXPECT_EQ(newInTrash(elsewhere), std::set<std::string>{});
    // The sources are still in place, so the script's check before chown fails and these entries
    // keep their owner. The planted link is not part of this check.
    for (const std::string& p : {dx, dz}) {
      struct stat st {};
      ASSERT_EQ(::lstat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u) << p;  // never given away
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RemovalRoad, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the runs readable names, such as
                           // Modes/RemovalRoad.ScriptText/Permanent, in place of an index.
                           return info.param ? std::string("Permanent") : std::string("Trash");
                         });

// Permanent mode: a removal that reports a missing item while something is
// still at the path is tried once more.
TEST(RemovalRoadRetry, MissingButPresentIsRetriedOnce) {
  struct Case {
    std::vector<int> failures;  // errno of each removal attempt of the item, 0 = let it run
    const char* result;
    int code;
  };
  // The first attempt reports ENOENT each time although the file is there. The second then
  // succeeds, fails for another reason, or reports ENOENT again; in that last case the item is an
  // error with the no-such-file code, not one already gone.
  const Case cases[] = {
      {{ENOENT, 0}, "deleted", 0},
      {{ENOENT, EBUSY}, "error", EBUSY},
      {{ENOENT, ENOENT}, "error", platform::kCodeNoSuchFile},
  };
  for (const Case& c : cases) {
    testsupport::TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
    const std::string item = env.inHome("Library/Caches/flaky.bin");
    writeFile(item, "f");
    size_t attempt = 0;
    RunnerSpy spy;
    Safety::Result r;
    {
      // Returning nullopt lets the real operation run. Only removals of the item itself are
      // counted, so other file operations do not use up the planned failures, and an attempt
      // beyond the list would run for real.
      FaultGuard fault([&](fileops::Op op, const std::string& path) -> std::optional<int> {
        if (op != fileops::Op::Remove || path != item) return std::nullopt;
        int e = attempt < c.failures.size() ? c.failures[attempt] : 0;
        ++attempt;
        if (e == 0) return std::nullopt;
        return e;
      });
      r = Safety::trash({{item, 64}});
    }
    // Exactly two, also when the second attempt fails: the retry is not repeated.
    EXPECT_EQ(attempt, 2u);
    // Neither a missing item nor a busy one is a permission failure, so the administrator is not
    // asked.
    EXPECT_EQ(spy.calls, 0);
    const std::vector<json> lines = journalRecords();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("result"), c.result);
    if (c.code == 0) {
      EXPECT_EQ(r.moved, 1);
      EXPECT_EQ(r.freed, 64);
      EXPECT_FALSE(fileops::exists(item));
    } else {
      EXPECT_EQ(r.moved, 0);
      EXPECT_EQ(lines[0].at("code"), c.code);
      ASSERT_EQ(r.errors.size(), 1u);
      // The user's text is the item's name followed by the same message as in the record.
      EXPECT_EQ(r.errors[0], "flaky.bin : " + lines[0].at("error").get<std::string>());
    }
  }
}

}  // namespace
