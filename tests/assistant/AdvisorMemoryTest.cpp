/*
 * Covers the advisor's memory from end to end: its JSON file, the rules for adding measures, the
 * French trend sentence made from them, and updates that read, change and write the file as one
 * step. Tests that touch the disk create a TestEnv first, since the file and its folder resolve
 * inside its home. Those on record and trend work on objects in memory and pass in their own
 * times, so they don't depend on the clock.
 */
#include "assistant/AdvisorMemory.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using std::chrono::system_clock;
using Date = AdvisorMemory::Date;

Date at(long long unixSeconds) { return Date(std::chrono::seconds(unixSeconds)); }

// Rounds down to whole seconds, the precision of the file, so that a time with milliseconds can be
// compared with a loaded one.
long long secondsOf(Date d) {
  return std::chrono::floor<std::chrono::seconds>(d.time_since_epoch()).count();
}

// Sets TZ for the life of the object (the trend's date is local).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // Copied before setenv, which may invalidate the pointer that getenv returned. old_ stays
    // empty when TZ was not set, and the destructor then unsets it, because an empty TZ does not
    // mean the same as none.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // The C library keeps the zone it last read, so a new TZ needs tzset to take effect for
    // certain.
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Values that strain the format: milliseconds that the file drops, accents, quotes and a line
// break, a disk free of -1, and a swap of 18e18, which exceeds the signed 64-bit maximum of about
// 9.2e18 and only survives as unsigned.
AdvisorMemory sample() {
  AdvisorMemory m;
  m.firstSeen = at(1740821400) + std::chrono::milliseconds(700);  // 2025-03-01T09:30:00.7Z
  m.dismissed["Vider la corbeille"] = at(1741000000);
  m.dismissed["Fermer « Slack »"] = at(1741000100);
  m.applied["Nettoyer les caches"] = at(1741000200);
  m.snapshots.push_back({at(1741000000), 12'000'000'000, 0});
  m.snapshots.push_back({at(1741003600), -1, 18'000'000'000'000'000'000ULL});
  m.questions.push_back({at(1741000300), "Pourquoi mon Mac rame ?", "Ta mémoire est pleine.\n\"OK\""});
  return m;
}

TEST(AdvisorMemory, FileLivesInTheDataFolder) {
  testsupport::TestEnv env;
  EXPECT_EQ(AdvisorMemory::file(), env.inHome("Library/Application Support/Zelvan Clean/memory.json"));
}

TEST(AdvisorMemory, SavedAndLoadedKeepsEveryFieldToTheSecond) {
  testsupport::TestEnv env;
  const AdvisorMemory m = sample();
  m.save();
  const AdvisorMemory back = AdvisorMemory::load();
  EXPECT_EQ(secondsOf(back.firstSeen), 1740821400);
  ASSERT_EQ(back.dismissed.size(), 2u);
  EXPECT_EQ(back.dismissed.at("Vider la corbeille"), at(1741000000));
  EXPECT_EQ(back.dismissed.at("Fermer « Slack »"), at(1741000100));
  ASSERT_EQ(back.applied.size(), 1u);
  EXPECT_EQ(back.applied.at("Nettoyer les caches"), at(1741000200));
  ASSERT_EQ(back.snapshots.size(), 2u);
  EXPECT_EQ(back.snapshots[0].date, at(1741000000));
  EXPECT_EQ(back.snapshots[0].diskFree, 12'000'000'000);
  EXPECT_EQ(back.snapshots[1].diskFree, -1);
  EXPECT_EQ(back.snapshots[1].swap, 18'000'000'000'000'000'000ULL);
  ASSERT_EQ(back.questions.size(), 1u);
  EXPECT_EQ(back.questions[0].date, at(1741000300));
  EXPECT_EQ(back.questions[0].question, "Pourquoi mon Mac rame ?");
  EXPECT_EQ(back.questions[0].answer, "Ta mémoire est pleine.\n\"OK\"");
}

TEST(AdvisorMemory, FileFormatIsPrettyJsonWithInternetDates) {
  testsupport::TestEnv env;
  sample().save();
  const std::string text = fixtures::readFile(AdvisorMemory::file());
  const json j = json::parse(text);
  EXPECT_EQ(j["firstSeen"], "2025-03-01T09:30:00Z");  // no fractions
  EXPECT_EQ(j["dismissed"]["Vider la corbeille"], "2025-03-03T11:06:40Z");
  EXPECT_EQ(j["snapshots"][0], json({{"date", "2025-03-03T11:06:40Z"}, {"diskFree", 12000000000LL}, {"swap", 0}}));
  EXPECT_EQ(j["questions"][0]["question"], "Pourquoi mon Mac rame ?");
  EXPECT_EQ(j.size(), 5u);
  // One member per line, indented.
  EXPECT_NE(text.find("\n  \"firstSeen\": \"2025-03-01T09:30:00Z\""), std::string::npos);
  // Written atomically: nothing left aside in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(Journal::dir())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Loading is all or nothing: a single missing or mistyped member discards the whole file, while an
// unknown one is ignored. Rows made by without and with differ from the complete file in one
// place, so the row's name gives the reason for its result.
TEST(AdvisorMemory, BrokenOrIncompleteFilesGiveAFreshMemory) {
  const std::string full =
      R"({"firstSeen":"2025-03-01T09:30:00Z","dismissed":{"a":"2025-03-01T09:30:00Z"},"applied":{},)"
      R"("snapshots":[{"date":"2025-03-01T09:30:00Z","diskFree":5,"swap":6}],)"
      R"("questions":[{"date":"2025-03-01T09:30:00Z","question":"q","answer":"r"}],"extra":1})";
  struct Case {
    const char* name;
    std::string text;
    bool fresh;
  };
  auto without = [&](const char* key) {
    json j = json::parse(full);
    j.erase(key);
    return j.dump();
  };
  auto with = [&](const json::json_pointer& ptr, json value) {
    json j = json::parse(full);
    j[ptr] = std::move(value);
    return j.dump();
  };
  const Case cases[] = {
      {"complete, unknown key ignored", full, false},
      {"no questions", without("questions"), true},
      {"no firstSeen", without("firstSeen"), true},
      {"no dismissed", without("dismissed"), true},
      {"no applied", without("applied"), true},
      {"no snapshots", without("snapshots"), true},
      {"snapshot without swap", with("/snapshots/0"_json_pointer, {{"date", "2025-03-01T09:30:00Z"}, {"diskFree", 1}}), true},
      {"question without answer", with("/questions/0"_json_pointer, {{"date", "2025-03-01T09:30:00Z"}, {"question", "q"}}), true},
      {"fractional date", with("/firstSeen"_json_pointer, "2025-03-01T09:30:00.5Z"), true},
      {"date not a date", with("/dismissed/a"_json_pointer, "hier"), true},
      {"disk free as text", with("/snapshots/0/diskFree"_json_pointer, "5"), true},
      {"negative swap", with("/snapshots/0/swap"_json_pointer, -1), true},
      {"not an object", "[1,2]", true},
      {"cut short", full.substr(0, full.size() / 2), true},
      {"not UTF-8", std::string("{\"firstSeen\":\"\xff\"}"), true},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestEnv env;
    fixtures::writeFile(AdvisorMemory::file(), c.text);
    const Date before = system_clock::now();
    const AdvisorMemory m = AdvisorMemory::load();
    if (c.fresh) {
      EXPECT_GE(m.firstSeen, before);
      EXPECT_TRUE(m.dismissed.empty() && m.applied.empty() && m.snapshots.empty() && m.questions.empty());
      // Loading never rewrites the file.
      EXPECT_EQ(fixtures::readFile(AdvisorMemory::file()), c.text);
    } else {
      EXPECT_EQ(secondsOf(m.firstSeen), 1740821400);
      EXPECT_EQ(m.snapshots.size(), 1u);
      EXPECT_EQ(m.questions.size(), 1u);
    }
  }
}

TEST(AdvisorMemory, MissingFileGivesAFreshMemoryAndWritesNothing) {
  testsupport::TestEnv env;
  const Date before = system_clock::now();
  const AdvisorMemory m = AdvisorMemory::load();
  EXPECT_GE(m.firstSeen, before);
  EXPECT_TRUE(m.snapshots.empty());
  struct stat st;
  EXPECT_NE(::stat(AdvisorMemory::file().c_str(), &st), 0);
}

// record compares a new measure with the last one kept and replaces that one when the gap is under
// 3600 seconds. At 0, 3000, 6000 and 9000, each comes 3000 seconds after the one it replaces, so
// just 9000 is left. A last measure dated in the future gives a negative gap, which also counts as
// under the hour, so a clock set back can't block new measures.
TEST(AdvisorMemory, RecordReplacesMeasuresYoungerThanAnHour) {
  const long long t0 = 1741000000;
  struct Case {
    const char* name;
    std::vector<long long> offsets;  // seconds after t0 of each record
    std::vector<long long> kept;     // dates of the snapshots left
  };
  const Case cases[] = {
      {"10 minutes apart", {0, 600}, {600}},
      {"61 minutes apart", {0, 3660}, {0, 3660}},
      {"exactly an hour", {0, 3600}, {0, 3600}},
      {"one second short", {0, 3599}, {3599}},
      {"every 50 minutes", {0, 3000, 6000, 9000}, {9000}},
      {"last one in the future", {7200, 0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvisorMemory m;
    long long value = 1;
    for (long long off : c.offsets) m.record(value++, 7, at(t0 + off));
    ASSERT_EQ(m.snapshots.size(), c.kept.size());
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(m.snapshots[i].date, at(t0 + c.kept[i]));
    // value counts up from 1, so the last record carries the number of offsets; this shows that a
    // replacement takes the new figures and not just the new date.
    EXPECT_EQ(m.snapshots.back().diskFree, static_cast<std::int64_t>(c.offsets.size()));
    EXPECT_EQ(m.snapshots.back().swap, 7u);
  }
}

TEST(AdvisorMemory, RecordKeepsTheLast200) {
  const long long t0 = 1741000000;
  AdvisorMemory m;
  for (int i = 0; i < 200; ++i) m.record(i, 0, at(t0 + i * 3600LL));
  ASSERT_EQ(m.snapshots.size(), 200u);

  // Two copies of the same full list: appending a 201st measure drops the oldest, so the front
  // goes from 0 to 1, but a measure 60 seconds after the last one replaces it and the oldest
  // stays.
  AdvisorMemory later = m;
  later.record(1000, 0, at(t0 + 200 * 3600LL));  // more than an hour after the last
  ASSERT_EQ(later.snapshots.size(), 200u);
  EXPECT_EQ(later.snapshots.front().diskFree, 1);  // the oldest went
  EXPECT_EQ(later.snapshots.back().diskFree, 1000);

  AdvisorMemory soon = m;
  soon.record(2000, 0, at(t0 + 199 * 3600LL + 60));  // within the hour
  ASSERT_EQ(soon.snapshots.size(), 200u);
  EXPECT_EQ(soon.snapshots.front().diskFree, 0);
  EXPECT_EQ(soon.snapshots[198].diskFree, 198);
  EXPECT_EQ(soon.snapshots.back().diskFree, 2000);
}

// With fewer than two snapshots there is nothing to compare, and the sentence gives just the
// cleaned amount, or nullopt when that is 0. With more, the first and the last are used and those
// between are ignored, here a disk free of 1. The cleaned amount is then named even when it is 0.
TEST(AdvisorMemory, TrendSentences) {
  ScopedTimeZone tz("UTC");
  const auto& f = Files::byteFormatter;
  AdvisorMemory none;
  EXPECT_EQ(none.trend(0), std::nullopt);
  EXPECT_EQ(none.trend(5'000'000), "Tu as déjà nettoyé " + f(5'000'000) + " avec Zelvan Clean.");

  AdvisorMemory one;
  one.snapshots.push_back({at(1741000000), 1, 0});
  EXPECT_EQ(one.trend(0), std::nullopt);
  EXPECT_EQ(one.trend(1), "Tu as déjà nettoyé " + f(1) + " avec Zelvan Clean.");

  AdvisorMemory three;
  three.snapshots.push_back({at(1740991380), 50'000'000'000, 0});  // 2025-03-03 08:43 UTC
  three.snapshots.push_back({at(1741600000), 1, 0});
  three.snapshots.push_back({at(1746000000), 42'500'000'000, 0});  // 2025-04-30
  EXPECT_EQ(three.trend(0), "Depuis le 3 mars, l'espace libre est passé de 50\u00A0Go à 42,5\u00A0Go, et tu as "
                            "nettoyé 0\u00A0octet avec Zelvan Clean.");
  EXPECT_EQ(three.trend(1'200'000), "Depuis le 3 mars, l'espace libre est passé de 50\u00A0Go à 42,5\u00A0Go, "
                                    "et tu as nettoyé 1,2\u00A0Mo avec Zelvan Clean.");
}

// 01:00 UTC on 9 August is 21:00 on the 8th in New York, four hours behind in summer. The second
// snapshot is there because the date appears only when there are two to compare.
TEST(AdvisorMemory, TrendDateIsTheLocalDayInFrench) {
  AdvisorMemory m;
  m.snapshots.push_back({at(1723165200), 1, 0});  // 2024-08-09T01:00:00Z
  m.snapshots.push_back({at(1733000000), 1, 0});
  {
    ScopedTimeZone tz("UTC");
    EXPECT_TRUE(m.trend(0)->starts_with("Depuis le 9 août, l'espace")) << *m.trend(0);
  }
  {
    ScopedTimeZone tz("America/New_York");  // still the 8th there
    EXPECT_TRUE(m.trend(0)->starts_with("Depuis le 8 août, l'espace")) << *m.trend(0);
  }
}

// update starts from a fresh memory when the file doesn't decode, so the old content is set aside
// in memory.corrupt.json; otherwise the write would destroy it. An empty file holds nothing to
// keep. All steps share one home and run in order: a step without planted text works on what the
// step before it saved, which is why the second one finds one question and ends with two.
TEST(AdvisorMemory, UpdateKeepsOneCopyOfAFileThatDoesNotDecode) {
  testsupport::TestEnv env;
  const std::string corrupt = Journal::dir() + "/memory.corrupt.json";
  auto addQuestion = [] {
    AdvisorMemory::update([](AdvisorMemory& m) { m.questions.push_back({at(1741000300), "q", "r"}); });
  };
  struct Step {
    const char* name;
    std::optional<std::string> planted;  // written over memory.json first
    std::optional<std::string> copy;     // memory.corrupt.json afterwards
    std::size_t questions;               // in memory.json afterwards
  };
  const Step steps[] = {
      {"no file: nothing to keep", std::nullopt, std::nullopt, 1},
      {"valid file: nothing to keep", std::nullopt, std::nullopt, 2},
      {"empty file: nothing to keep", "", std::nullopt, 1},
      {"broken file kept", "{\"firstSeen\": 1", "{\"firstSeen\": 1", 1},
      {"valid again: the copy stays", std::nullopt, "{\"firstSeen\": 1", 2},
      {"a later broken file replaces the copy", "pas du JSON", "pas du JSON", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.planted) fixtures::writeFile(AdvisorMemory::file(), *step.planted);
    addQuestion();
    struct stat st;
    if (step.copy) {
      EXPECT_EQ(fixtures::readFile(corrupt), *step.copy);
    } else {
      EXPECT_NE(::stat(corrupt.c_str(), &st), 0);
    }
    EXPECT_EQ(AdvisorMemory::load().questions.size(), step.questions);
  }
}

// Each process adds 40 titles of its own, a0 to a39 and b0 to b39, so 80 must remain. If update
// let the other process write between its own read and write, the later write would drop the
// other's entry.
TEST(AdvisorMemory, UpdatesFromTwoProcessesLoseNothing) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  constexpr int kEach = 40;
  auto worker = [](const char* prefix) {
    for (int i = 0; i < kEach; ++i) {
      AdvisorMemory::update([&](AdvisorMemory& m) {
        m.dismissed[std::string(prefix) + std::to_string(i)] = system_clock::now();
      });
    }
  };
  pid_t a = fork();
  ASSERT_GE(a, 0);
  if (a == 0) {
    worker("a");
    // _exit ends the child at once, without destructors or exit handlers; a return would run the
    // TestEnv destructor in the child while the parent still uses that home, and go on with the
    // remaining tests.
    _exit(0);
  }
  pid_t b = fork();
  ASSERT_GE(b, 0);
  if (b == 0) {
    worker("b");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(a, &status, 0), a);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(waitpid(b, &status, 0), b);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(AdvisorMemory::load().dismissed.size(), 2u * kEach);
}

}  // namespace
