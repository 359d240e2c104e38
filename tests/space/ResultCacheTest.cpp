/*
 * Saves a storage report and a space map as a JSON document in the test home, then loads it back
 * or replaces it with hand-written text. The tests separate what is stored (names, paths, sizes,
 * totals and the date) from what loading works out afresh (icons, colours, ids and risks). They
 * also fix how failure looks: loading gives an empty optional for a document that breaks the
 * format, and a save that can't succeed raises nothing.
 */
#include "space/ResultCache.hpp"

#include "engine/Journal.hpp"
#include "engine/Leftovers.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/SpaceTestBase.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// report() and map() build equal values on every call, so a test can save one result and compare
// what it loads with another.
class ResultCacheTest : public testsupport::SpaceTestBase {
 protected:
  // The icons and colours of the first two slices match what loading is expected to derive from
  // their names. "Ancienne catégorie" carries a star and blue that must not come back, because its
  // name has no known style.
  StorageReport report() const {
    StorageReport r;
    r.total = 1'000'000'000'000;
    r.free = 400'000'000'000;
    r.purgeable = 12'345;
    r.slices = {
        {"Documents et médias", "doc.fill", Color::orange, 5'000'000'000, {env.inHome("Documents")}},
        {"Caches", "archivebox.fill", Color::green, 2'000'000'000, {env.inHome("Library/Caches")}},
        {"Ancienne catégorie", "star", Color::blue, 1'000, {}},
        {"macOS et système", "applelogo", Color::secondary, 7'000'000'000, {}},
    };
    return r;
  }

  // The fixed ids are there to be replaced too: a loaded entry must get a different one.
  std::vector<SpaceEntry> map() const {
    return {
        // Risks as saved are deliberately wrong: loading judges again.
        {"id-1", env.inHome("Library/Caches/com.example"), 900'000'000, {SpaceRisk::Level::keep, "x"}},
        {"id-2", env.inHome("Projects"), 300'000'000, {SpaceRisk::Level::safe, "y"}},
        {"id-3", env.inHome("Library/Containers/com.example.editor"), 250'000'000, {}},
    };
  }

  // Bypasses save() so that a test can plant a text that saving would not produce.
  void writeCache(const std::string& text) const { fixtures::writeFile(ResultCache::file(), text); }
};

TEST_F(ResultCacheTest, RoundTripKeepsFiguresAndRecomputesRisks) {
  // The document stores whole seconds. Compared with an unrounded clock, a save at 10.7 s recorded
  // as 10 s would seem to happen before the test began.
  const auto before = floor<seconds>(system_clock::now());
  ResultCache::save(report(), map());
  const auto after = floor<seconds>(system_clock::now());
  EXPECT_EQ(ResultCache::file(), env.inHome("Library/Application Support/Zelvan Clean/cache.json"));

  const auto loaded = ResultCache::load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_GE(loaded->date, before);
  EXPECT_LE(loaded->date, after);
  const StorageReport& r = loaded->report;
  EXPECT_EQ(r.total, 1'000'000'000'000);
  EXPECT_EQ(r.free, 400'000'000'000);
  EXPECT_EQ(r.purgeable, 12'345);
  const StorageReport saved = report();
  ASSERT_EQ(r.slices.size(), saved.slices.size());
  for (std::size_t i = 0; i < r.slices.size(); ++i) {
    EXPECT_EQ(r.slices[i].name, saved.slices[i].name);
    EXPECT_EQ(r.slices[i].size, saved.slices[i].size);
    // The paths of a slice are not part of the document, so they come back empty even for slices
    // that had some.
    EXPECT_TRUE(r.slices[i].paths.empty());
  }
  EXPECT_EQ(r.slices[0].icon, "doc.fill");
  EXPECT_EQ(r.slices[0].color, Color::orange);
  EXPECT_EQ(r.slices[1].icon, "archivebox.fill");
  EXPECT_EQ(r.slices[1].color, Color::green);
  // A name without a row in the styles table.
  EXPECT_EQ(r.slices[2].icon, "applelogo");
  EXPECT_EQ(r.slices[2].color, Color::secondary);
  EXPECT_EQ(r.slices[3].icon, "applelogo");

  const std::vector<SpaceEntry> savedMap = map();
  ASSERT_EQ(loaded->map.size(), savedMap.size());
  std::set<std::string> ids;
  for (std::size_t i = 0; i < savedMap.size(); ++i) {
    const SpaceEntry& e = loaded->map[i];
    EXPECT_EQ(e.url, savedMap[i].url);
    EXPECT_EQ(e.size, savedMap[i].size);
    EXPECT_NE(e.id, savedMap[i].id);
    // The expected value is a fresh judgment of the same path, which fails if the saved risk is
    // carried over. The first entry was saved as keep and must load as safe; the second goes from
    // safe to review.
    EXPECT_EQ(e.risk, SpaceRisk::of(e.url));
    ids.insert(e.id);
  }
  // A set drops repeated values, so equal counts mean that no two loaded entries share an id.
  EXPECT_EQ(ids.size(), savedMap.size());
  EXPECT_EQ(loaded->map[0].risk.level, SpaceRisk::Level::safe);
  EXPECT_EQ(loaded->map[1].risk.level, SpaceRisk::Level::review);
  EXPECT_EQ(loaded->map[2].risk.reason,
            "Semble appartenir à une appli désinstallée. Vérifie avant de supprimer.");

  // The risk follows the applications installed when loading, not saving.
  fixtures::makeBundle(env.inRoot("/Applications/Editor.app"),
                       {{"CFBundleIdentifier", "com.example.editor"}});
  // The order matters: the application is installed first, then earlier judgments are dropped,
  // then the document is loaded again. The container's owner now exists, so its entry changes to
  // keep without another save.
  forgetJudgments();
  const auto again = ResultCache::load();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->map[2].risk.level, SpaceRisk::Level::keep);
}

TEST_F(ResultCacheTest, DocumentForm) {
  ResultCache::save(report(), map());
  const std::string text = fixtures::readFile(ResultCache::file());
  // Slashes are escaped like the platform's encoder writes them; the text
  // is pretty printed.
  EXPECT_NE(text.find("\\/"), std::string::npos);
  EXPECT_NE(text.find('\n'), std::string::npos);
  const auto doc = nlohmann::json::parse(text);
  std::set<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.insert(k);
  // Comparing complete sets catches an extra key as well as a missing one.
  EXPECT_EQ(keys, (std::set<std::string>{"date", "total", "free", "purgeable", "slices", "map"}));
  // The whole object is compared, which shows that an entry's id and risk are not written. The
  // slice below likewise has no icon, colour or paths.
  EXPECT_EQ(doc["map"][0], (nlohmann::json{{"path", env.inHome("Library/Caches/com.example")},
                                            {"size", 900'000'000}}));
  EXPECT_EQ(doc["slices"][0], (nlohmann::json{{"name", "Documents et médias"}, {"size", 5'000'000'000}}));
  const std::string date = doc["date"];
  // Twenty characters is the length of a form such as 2026-03-01T09:30:00Z: ten for the day, the
  // T, eight for the time and the Z.
  ASSERT_EQ(date.size(), 20u);
  EXPECT_EQ(date.back(), 'Z');
  EXPECT_EQ(ResultCache::formatDate(*ResultCache::parseDate(date)), date);

  // An empty space map is an empty array and loads as an empty list.
  ResultCache::save(report(), {});
  const auto empty = nlohmann::json::parse(fixtures::readFile(ResultCache::file()));
  EXPECT_TRUE(empty["map"].is_array());
  EXPECT_TRUE(empty["map"].empty());
  const auto loaded = ResultCache::load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->map.empty());
  // No temporary file is left behind: only the document remains.
  std::vector<std::string> names;
  // Two saves have run by now, one creating the document and one replacing it, so a leftover from
  // either would be listed here.
  for (const auto& e : fs::directory_iterator(Journal::dir())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"cache.json"});
}

TEST_F(ResultCacheTest, SaveCreatesTheMissingDataFolderPrivate) {
  // Guards the premise: if the folder already existed, its permissions would say nothing about how
  // saving creates it.
  ASSERT_FALSE(fs::exists(env.inHome("Library")));
  ResultCache::save(report(), map());
  struct stat st;
  ASSERT_EQ(::stat(Journal::dir().c_str(), &st), 0);
  // The mask removes the file type bits. What remains must grant access to the owner and to nobody
  // else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(ResultCache::load().has_value());
}

TEST_F(ResultCacheTest, SaveReplacesTheDocumentAndFailsQuietly) {
  ResultCache::save(report(), map());
  StorageReport second = report();
  // The total marks which save is on disk: 42 for this one, 1,000,000,000,000 for the others.
  second.total = 42;
  ResultCache::save(second, {});
  const auto loaded = ResultCache::load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->report.total, 42);
  EXPECT_TRUE(loaded->map.empty());

  // A text that is not UTF-8 cannot be encoded: the previous document stays.
  std::vector<SpaceEntry> bad = {{"id", env.inHome("bad\xff"), 1, {}}};
  ResultCache::save(report(), bad);
  EXPECT_EQ(ResultCache::load()->report.total, 42);

  // A data folder that cannot be made: nothing is written, nothing raised.
  fs::remove_all(env.inHome("Library"));
  // A plain file now holds the name of a parent folder, so the folders below it can't be created.
  fixtures::writeFile(env.inHome("Library"), "a file where a folder should be");
  ResultCache::save(report(), map());
  EXPECT_FALSE(ResultCache::load().has_value());
}

TEST_F(ResultCacheTest, MissingOrMalformedDocumentsLoadNothing) {
  EXPECT_FALSE(ResultCache::load().has_value());  // no document at all

  const std::string slices = R"([{"name": "Caches", "size": 10}])";
  const std::string entries = R"([{"path": "\/tmp\/x", "size": 300}])";
  // An empty argument leaves its key out. The optional parts before "free" bring a trailing comma
  // and those after "purgeable" a leading one, so the text stays valid JSON and is refused for the
  // missing key, not for its syntax.
  auto doc = [&](const std::string& date, const std::string& total, const std::string& s,
                 const std::string& m) {
    std::string out = "{";
    if (!date.empty()) out += R"("date": )" + date + ",";
    if (!total.empty()) out += R"("total": )" + total + ",";
    out += R"("free": 5, "purgeable": 0)";
    if (!s.empty()) out += R"(, "slices": )" + s;
    if (!m.empty()) out += R"(, "map": )" + m;
    return out + "}";
  };
  const std::string goodDate = R"("2026-03-01T09:30:00Z")";
  struct Case {
    const char* what;
    std::string text;
  };
  // Apart from the first two, the cases depart from a loadable document in one respect.
  // 18446744073709551615 is 2^64 − 1, which fits an unsigned 64-bit integer but exceeds the signed
  // maximum of 9223372036854775807. A size of 1.5 must be refused, not cut down to 1.
  const std::vector<Case> bad = {
      {"not JSON", "{\"date\": "},
      {"an array", "[]"},
      {"no date", doc("", "10", slices, entries)},
      {"no total", doc(goodDate, "", slices, entries)},
      {"no free", R"({"date": "2026-03-01T09:30:00Z", "total": 1, "purgeable": 0, "slices": [], "map": []})"},
      {"no purgeable", R"({"date": "2026-03-01T09:30:00Z", "total": 1, "free": 0, "slices": [], "map": []})"},
      {"no slices", doc(goodDate, "10", "", entries)},
      {"no map", doc(goodDate, "10", slices, "")},
      {"a slice without name", doc(goodDate, "10", R"([{"size": 10}])", entries)},
      {"a slice without size", doc(goodDate, "10", R"([{"name": "Caches"}])", entries)},
      {"an entry without path", doc(goodDate, "10", slices, R"([{"size": 10}])")},
      {"an entry without size", doc(goodDate, "10", slices, R"([{"path": "/x"}])")},
      {"a total as text", doc(goodDate, R"("10")", slices, entries)},
      {"a size as a fraction", doc(goodDate, "10", R"([{"name": "Caches", "size": 1.5}])", entries)},
      {"a total beyond 64 bits", doc(goodDate, "18446744073709551615", slices, entries)},
      {"a date in seconds", doc("762600000", "10", slices, entries)},
      {"a date without zone", doc(R"("2026-03-01T09:30:00")", "10", slices, entries)},
      {"a date only", doc(R"("2026-03-01")", "10", slices, entries)},
      {"a date with fractions", doc(R"("2026-03-01T09:30:00.5Z")", "10", slices, entries)},
      {"an impossible date", doc(R"("2026-02-30T09:30:00Z")", "10", slices, entries)},
      {"an impossible time", doc(R"("2026-03-01T24:00:00Z")", "10", slices, entries)},
  };
  for (const Case& c : bad) {
    writeCache(c.text);
    EXPECT_FALSE(ResultCache::load().has_value()) << c.what;
  }

  // Any key order, extra keys, unescaped slashes and a zone offset load.
  writeCache(R"({"map": [{"size": 300, "path": "/tmp/x", "extra": true}], "extra": 1,
                 "slices": [{"size": 10, "name": "Caches"}], "purgeable": 0, "free": 5,
                 "total": 10, "date": "2026-03-01T10:30:00+01:00"})");
  const auto loaded = ResultCache::load();
  ASSERT_TRUE(loaded.has_value());
  // 10:30 at one hour ahead of UTC is 09:30 UTC, and the date is written back in UTC whatever
  // offset it was read with.
  EXPECT_EQ(ResultCache::formatDate(loaded->date), "2026-03-01T09:30:00Z");
  ASSERT_EQ(loaded->map.size(), 1u);
  EXPECT_EQ(loaded->map[0].url, "/tmp/x");
  ASSERT_EQ(loaded->report.slices.size(), 1u);
  EXPECT_EQ(loaded->report.slices[0].icon, "archivebox.fill");
}

TEST_F(ResultCacheTest, DatesReadAsISO8601WithAZone) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr when the text must not decode
  };
  // An offset is subtracted to reach UTC: 09:30 at +02:00 is 07:30, and 01:30 at -0330 is 05:00.
  // The colon in the offset may be left out, but its minutes may not. 29 February is accepted for
  // the leap year 2024 and refused for 2025.
  const std::vector<Case> cases = {
      {"2026-03-01T09:30:00Z", "2026-03-01T09:30:00Z"},
      {"2026-03-01T09:30:00+02:00", "2026-03-01T07:30:00Z"},
      {"2026-03-01T01:30:00-0330", "2026-03-01T05:00:00Z"},
      {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59Z"},
      {"2026-03-01 09:30:00Z", nullptr},
      {"2026-03-01T09:30Z", nullptr},
      {"2026-3-01T09:30:00Z", nullptr},
      {"2026-03-01T09:30:00+2", nullptr},
      {"2026-03-01T09:30:00z", nullptr},
      {"2025-02-29T00:00:00Z", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto d = ResultCache::parseDate(c.text);
    if (c.utc == nullptr) {
      EXPECT_FALSE(d.has_value()) << c.text;
    } else {
      // This must stop the test on failure, since the next line dereferences the date.
      ASSERT_TRUE(d.has_value()) << c.text;
      EXPECT_EQ(ResultCache::formatDate(*d), c.utc) << c.text;
    }
  }
}

}  // namespace
