/*
 * Exercises the settings store through real property list files in a temporary home, one file for
 * each domain. Values are written with set and read back by kind, while damaged, foreign or oddly
 * shaped files are placed on disk directly to see what the store makes of them. The rule behind
 * many of the tests is that a file the store cannot read is neither used nor overwritten. Other
 * tests cover keys of unread kinds, two processes writing at once, and a safety setting that
 * relies on the store.
 */
#include "platform/Defaults.hpp"

#include "engine/Safety.hpp"
#include "platform/Paths.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace defaults = platform::defaults;
namespace fs = std::filesystem;

namespace {

// A domain apart from the application's own; tests that leave the domain out use kAppDomain
// instead.
constexpr std::string_view kDomain = "com.example.defaults-test";

// Wraps body as the root element, so the caller also decides the root's kind; two of the corrupt
// cases use this to make an array or a string the root.
std::string xmlList(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n" +
         body + "\n</plist>\n";
}

struct PlistFree {
  void operator()(void* p) const {
    if (p != nullptr) plist_free(p);
  }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Reads the file with libplist itself, not through defaults, so that kinds the store reports only
// as Other can still be compared in full. The result is null for an empty or unparsable file,
// hence the ASSERT after each call.
Plist parseFile(const std::string& path) {
  const std::string bytes = fixtures::readFile(path);
  plist_t root = nullptr;
  if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  return Plist(root);
}

// Deep equality of two nodes (libplist compares only scalars).
bool sameNode(plist_t a, plist_t b) {
  // A missing dictionary key comes back as null, so null equals only null.
  if (a == nullptr || b == nullptr) return a == b;
  if (plist_get_node_type(a) != plist_get_node_type(b)) return false;
  switch (plist_get_node_type(a)) {
    case PLIST_ARRAY: {
      // Arrays must match in order, item by item.
      const uint32_t n = plist_array_get_size(a);
      if (n != plist_array_get_size(b)) return false;
      for (uint32_t k = 0; k < n; ++k) {
        if (!sameNode(plist_array_get_item(a, k), plist_array_get_item(b, k))) return false;
      }
      return true;
    }
    case PLIST_DICT: {
      // With equal sizes and unique keys, finding each key of a in b with an equal value is
      // enough; b need not be walked as well.
      if (plist_dict_get_size(a) != plist_dict_get_size(b)) return false;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(a, &it);
      bool same = true;
      while (same) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(a, it, &key, &value);
        // libplist marks the end of the walk with a null key.
        if (key == nullptr) break;
        same = sameNode(value, plist_dict_get_item(b, key));
        // The key is a copy that belongs to the caller, while value still belongs to the
        // dictionary and must not be freed here.
        free(key);
      }
      // Reached on a mismatch as well as at the end, because the loop leaves through its condition
      // and not through a return.
      free(it);
      return same;
    }
    default:
      return plist_compare_node_value(a, b) != 0;
  }
}

// Same kind and same value (Other has no value of its own).
bool sameValue(const defaults::Value& a, const defaults::Value& b) {
  // With the same alternative on both sides, the std::get below cannot throw.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Decided at compile time, so Other needs no comparison operator.
        if constexpr (std::is_same_v<T, defaults::Other>) {
          return true;
        } else {
          return x == std::get<T>(b);
        }
      },
      a);
}

}  // namespace

// Covers the whole path of a value: stored, read back with its kind, asked for through the typed
// readers, and finally overwritten with another kind.
TEST(Defaults, EveryKindRoundTripsThroughTheFile) {
  testsupport::TestEnv env;
  struct Case {
    const char* key;
    defaults::Value value;
  };
  // The edges of each kind: both ends of the 64-bit range, empty text and an empty list that must
  // keep their kind, and characters that XML has to escape. 0.1 has no exact binary form and is
  // compared with ==, so the written digits must lead back to the very same double.
  const std::vector<Case> cases = {
      {"boolTrue", true},
      {"boolFalse", false},
      {"intZero", std::int64_t{0}},
      {"intNegative", std::int64_t{-5}},
      {"intMax", std::numeric_limits<std::int64_t>::max()},
      {"intMin", std::numeric_limits<std::int64_t>::min()},
      {"realTenth", 0.1},
      {"realNegative", -2.5},
      {"realHuge", 1e300},
      {"textEmpty", std::string()},
      {"textMarkup", std::string("é & <x> \"quoted\" 'single'")},
      {"listEmpty", std::vector<std::string>{}},
      {"listTwo", std::vector<std::string>{"a", "b <c>"}},
  };
  // All values are set before the first one is read, so each set also has to keep the keys stored
  // before it.
  for (const auto& c : cases) {
    ASSERT_TRUE(defaults::set(c.key, c.value, kDomain)) << c.key;
  }
  // Every value comes back with its kind, read from the file on disk.
  for (const auto& c : cases) {
    const auto got = defaults::get(c.key, kDomain);
    ASSERT_TRUE(got.has_value()) << c.key;
    EXPECT_TRUE(sameValue(*got, c.value)) << c.key;
  }
  EXPECT_EQ(defaults::all(kDomain).size(), cases.size());
  // The readers return an optional, and an empty one does not equal false. This passes only if
  // false was really stored.
  EXPECT_EQ(defaults::getBool("boolFalse", kDomain), false);
  EXPECT_EQ(defaults::getInt("intNegative", kDomain), -5);
  EXPECT_EQ(defaults::getString("textMarkup", kDomain), "é & <x> \"quoted\" 'single'");
  EXPECT_EQ(defaults::getStringList("listTwo", kDomain), (std::vector<std::string>{"a", "b <c>"}));
  // Typed readers answer only for their own kind.
  EXPECT_EQ(defaults::getBool("intZero", kDomain), std::nullopt);
  EXPECT_EQ(defaults::getInt("boolTrue", kDomain), std::nullopt);
  EXPECT_EQ(defaults::getString("listTwo", kDomain), std::nullopt);
  EXPECT_EQ(defaults::get("absent", kDomain), std::nullopt);

  // The file is an XML list at the agreed place, and no temporary file stays.
  const std::string file = env.inHome("Library/Preferences/com.example.defaults-test.plist");
  EXPECT_EQ(defaults::domainFile(kDomain), file);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(fixtures::readFile(file).rfind("<?xml", 0), 0u);
  // Only the list and its lock file may remain, so a leftover temporary file fails by name.
  for (const auto& entry : fs::directory_iterator(env.inHome("Library/Preferences"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "com.example.defaults-test.plist" ||
                name == "com.example.defaults-test.plist.lock")
        << name;
  }
  // Overwriting changes the kind too.
  ASSERT_TRUE(defaults::set("boolTrue", std::string("now text"), kDomain));
  EXPECT_EQ(defaults::getString("boolTrue", kDomain), "now text");
  // The application domain is the default.
  ASSERT_TRUE(defaults::set("weekly", true));
  EXPECT_EQ(defaults::getBool("weekly", defaults::kAppDomain), true);
  EXPECT_TRUE(fs::exists(env.inHome("Library/Preferences/com.tovarek.zelvanclean.plist")));
}

TEST(Defaults, RemoveTouchesOneKeyAndRemoveDomainTheFile) {
  testsupport::TestEnv env;
  ASSERT_TRUE(defaults::set("a", std::int64_t{1}, kDomain));
  ASSERT_TRUE(defaults::set("b", std::int64_t{2}, kDomain));
  EXPECT_TRUE(defaults::remove("a", kDomain));
  EXPECT_EQ(defaults::get("a", kDomain), std::nullopt);
  EXPECT_EQ(defaults::getInt("b", kDomain), 2);
  // Removing a key that is not there counts as success, just as removing an absent domain does
  // below.
  EXPECT_TRUE(defaults::remove("never-there", kDomain));
  EXPECT_TRUE(defaults::removeDomain(kDomain));
  EXPECT_FALSE(fs::exists(defaults::domainFile(kDomain)));
  EXPECT_TRUE(defaults::all(kDomain).empty());
  EXPECT_TRUE(defaults::removeDomain(kDomain));  // already gone
  // Other cannot be stored: it stands for what the program does not write.
  EXPECT_FALSE(defaults::set("x", defaults::Other{}, kDomain));
}

TEST(Defaults, DomainNamesThatAreNotPlainFileNamesAreRefused) {
  testsupport::TestEnv env;
  // The domain becomes part of a file name, so an empty name, a dot name or one with a slash is
  // refused. domainFile signals this with an empty path, changes return false, and reads behave as
  // if nothing were stored.
  for (const char* domain : {"", ".", "..", "a/b", "../escape", "/abs", "sub/"}) {
    EXPECT_EQ(defaults::domainFile(domain), "") << domain;
    EXPECT_FALSE(defaults::set("k", true, domain)) << domain;
    EXPECT_FALSE(defaults::remove("k", domain)) << domain;
    EXPECT_FALSE(defaults::removeDomain(domain)) << domain;
    EXPECT_EQ(defaults::get("k", domain), std::nullopt) << domain;
    EXPECT_TRUE(defaults::all(domain).empty()) << domain;
  }
  // Nothing was written anywhere in the home or next to it.
  EXPECT_FALSE(fs::exists(env.inHome("Library/escape.plist")));
  // These are places the refused names would have led to: "../escape" climbs to Library, "a/b"
  // needs a folder a, and the empty name leaves just ".plist".
  EXPECT_FALSE(fs::exists(env.inHome("Library/Preferences/a")));
  EXPECT_FALSE(fs::exists(env.inHome("Library/Preferences/.plist")));
}

TEST(Defaults, UnreadableListsReadEmptyAndAreNeverRewritten) {
  testsupport::TestEnv env;
  const std::string file = defaults::domainFile(kDomain);
  // Absent and Unreadable must stay distinct: set may create a file where there is none, but may
  // not replace one it cannot read.
  EXPECT_EQ(defaults::state(kDomain), defaults::DomainState::Absent);
  const std::string full = xmlList("<dict><key>kept</key><string>yes</string></dict>");
  std::string deep = "<dict><key>deep</key>";
  // 150 levels of well-formed XML, refused for depth alone; 40 levels are accepted in a later
  // test.
  for (int i = 0; i < 150; ++i) deep += "<array>";
  for (int i = 0; i < 150; ++i) deep += "</array>";
  deep += "</dict>";
  // Some rows are broken, others are well-formed but still refused, such as the one with entities
  // or a root that is no dictionary. The NUL is appended as a character because a plain literal
  // would be cut off at it. The last row holds 9 << 20 = 9,437,184 letters, above the 8,388,608
  // bytes of 8 MiB.
  std::vector<std::pair<std::string, std::string>> corrupt = {
      {"garbage", "this is not a property list \x01\x02\x03"},
      {"empty", ""},
      {"truncated XML", full.substr(0, full.size() / 2)},
      {"a NUL byte", xmlList(std::string("<dict><key>kept</key><string>y") + '\0' + "es</string></dict>")},
      {"nested past the guard", xmlList(deep)},
      {"entities", "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e \"x\">]>\n"
                   "<plist version=\"1.0\"><dict><key>kept</key><string>&e;&e;</string></dict></plist>\n"},
      {"array root", xmlList("<array><string>a</string></array>")},
      {"string root", xmlList("<string>a</string>")},
      {"binary header only", "bplist00"},
      {"over 8 MiB", xmlList("<dict><key>kept</key><string>" + std::string(9u << 20, 'a') + "</string></dict>")},
  };
  for (const auto& [name, bytes] : corrupt) {
    fixtures::writeFile(file, bytes);
    EXPECT_EQ(defaults::state(kDomain), defaults::DomainState::Unreadable) << name;
    EXPECT_EQ(defaults::get("kept", kDomain), std::nullopt) << name;
    EXPECT_TRUE(defaults::all(kDomain).empty()) << name;
    // The user's settings stay on disk: every change fails.
    EXPECT_FALSE(defaults::set("fresh", std::int64_t{7}, kDomain)) << name;
    EXPECT_FALSE(defaults::remove("kept", kDomain)) << name;
    // Starting again from 5 would wipe out the stored total, so the sum is refused and no value
    // comes back.
    EXPECT_EQ(defaults::addInt("totalFreed", 5, kDomain), std::nullopt) << name;
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text.
    EXPECT_TRUE(fixtures::readFile(file) == bytes) << name;
  }
  // Removing the whole domain is the way out of the unreadable state: it works without parsing the
  // file, and the next set starts a new one.
  ASSERT_TRUE(defaults::removeDomain(kDomain));
  ASSERT_TRUE(defaults::set("fresh", std::int64_t{7}, kDomain));
  EXPECT_EQ(defaults::state(kDomain), defaults::DomainState::Readable);
}

TEST(Defaults, SomethingThatIsNotARegularFileIsNeitherReadNorReplaced) {
  testsupport::TestEnv env;
  const std::string file = defaults::domainFile(kDomain);
  // No set has run yet, and mkfifo does not create missing parent folders.
  fixtures::makeDir(platform::parentPath(file));
  // A pipe must not hang the reader; a folder must not be replaced.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
  // that did not guard against it would never return.
  EXPECT_EQ(defaults::get("k", kDomain), std::nullopt);
  EXPECT_FALSE(defaults::set("k", true, kDomain));
  struct stat st {};
  // lstat looks at the entry itself, so a link put in its place would not pass for the pipe.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(unlink(file.c_str()), 0);

  // Makes the list's own path a folder with something in it, which is why the pipe had to be
  // unlinked first.
  fixtures::writeFile(file + "/inside", "x");
  EXPECT_EQ(defaults::get("k", kDomain), std::nullopt);
  EXPECT_FALSE(defaults::set("k", true, kDomain));
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(fixtures::readFile(file + "/inside"), "x");
}

// The file is built by libplist in binary form, since the store itself writes XML.
TEST(Defaults, BinaryListsAreRead) {
  testsupport::TestEnv env;
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "flag", plist_new_bool(1));
  plist_dict_set_item(dict, "count", plist_new_uint(42));
  plist_dict_set_item(dict, "name", plist_new_string("Zelvan"));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_string("x"));
  // The dictionary takes over the list, so freeing dict further down frees everything.
  plist_dict_set_item(dict, "list", list);
  char* bin = nullptr;
  uint32_t len = 0;
  plist_to_bin(dict, &bin, &len);
  ASSERT_NE(bin, nullptr);
  // The length is passed along because binary data may contain NUL bytes.
  fixtures::writeFile(defaults::domainFile(kDomain), std::string(bin, len));
  plist_to_bin_free(bin);
  plist_free(dict);

  EXPECT_EQ(defaults::getBool("flag", kDomain), true);
  EXPECT_EQ(defaults::getInt("count", kDomain), 42);
  EXPECT_EQ(defaults::getString("name", kDomain), "Zelvan");
  EXPECT_EQ(defaults::getStringList("list", kDomain), std::vector<std::string>{"x"});
  // A change rewrites it as XML with everything kept.
  ASSERT_TRUE(defaults::set("added", 1.5, kDomain));
  EXPECT_EQ(fixtures::readFile(defaults::domainFile(kDomain)).rfind("<?xml", 0), 0u);
  // The four keys of the binary file plus "added".
  EXPECT_EQ(defaults::all(kDomain).size(), 5u);
  EXPECT_EQ(defaults::getInt("count", kDomain), 42);
}

// A set rewrites the whole file, so everything the store does not understand has to be carried
// through unchanged.
TEST(Defaults, ASetKeepsKeysOfKindsTheProgramDoesNotRead) {
  testsupport::TestEnv env;
  const std::string file = defaults::domainFile(kDomain);
  fixtures::writeFile(file, xmlList(R"(<dict>
  <key>when</key><date>2024-05-17T08:30:00Z</date>
  <key>blob</key><data>AAECAwQF/w==</data>
  <key>nested</key><dict><key>inner</key><array><integer>1</integer><true/></array></dict>
  <key>mixed</key><array><string>a</string><integer>2</integer></array>
  <key>text</key><string>kept</string>
</dict>)"));
  // Taken before any change, as the reference for the comparison afterwards.
  Plist before = parseFile(file);
  ASSERT_TRUE(before);

  // The unread kinds show as Other and are left out of all().
  EXPECT_TRUE(std::holds_alternative<defaults::Other>(*defaults::get("when", kDomain)));
  // One integer among the strings is enough to make the list Other and not a string list.
  EXPECT_TRUE(std::holds_alternative<defaults::Other>(*defaults::get("mixed", kDomain)));
  // Of the five keys in the file only "text" has a kind the store reads.
  EXPECT_EQ(defaults::all(kDomain).size(), 1u);

  ASSERT_TRUE(defaults::set("added", std::int64_t{5}, kDomain));
  ASSERT_TRUE(defaults::remove("text", kDomain));
  Plist after = parseFile(file);
  ASSERT_TRUE(after);
  // Compared on the parsed trees, since the layout of the text may change in a rewrite.
  for (const char* key : {"when", "blob", "nested", "mixed"}) {
    plist_t a = plist_dict_get_item(before.get(), key);
    plist_t b = plist_dict_get_item(after.get(), key);
    ASSERT_NE(b, nullptr) << key;
    EXPECT_TRUE(sameNode(a, b)) << key;
  }
  EXPECT_EQ(plist_dict_get_item(after.get(), "text"), nullptr);
  EXPECT_EQ(defaults::getInt("added", kDomain), 5);
}

TEST(Defaults, AbsurdlyDeepListsReadAsCorruptWithoutCrashing) {
  testsupport::TestEnv env;
  // libplist frees and writes its trees recursively: such a list must never
  // reach it, neither to be read nor to be rewritten.
  std::string deep = "<dict><key>deep</key>";
  // 300,000 levels, far more than recursion on an ordinary stack can be expected to survive.
  for (int i = 0; i < 300000; ++i) deep += "<array>";
  for (int i = 0; i < 300000; ++i) deep += "</array>";
  deep += "<key>other</key><true/></dict>";
  fixtures::writeFile(defaults::domainFile(kDomain), xmlList(deep));
  // This key is shallow and well-formed, yet the file is refused as a whole, so no part of it is
  // used.
  EXPECT_EQ(defaults::get("other", kDomain), std::nullopt);
  EXPECT_FALSE(defaults::set("fresh", true, kDomain));
  EXPECT_TRUE(fixtures::readFile(defaults::domainFile(kDomain)) == xmlList(deep));

  // An ordinary depth is read as usual.
  std::string fine = "<dict><key>nest</key>";
  for (int i = 0; i < 40; ++i) fine += "<array>";
  for (int i = 0; i < 40; ++i) fine += "</array>";
  fine += "<key>other</key><true/></dict>";
  fixtures::writeFile(defaults::domainFile(kDomain), xmlList(fine));
  EXPECT_EQ(defaults::getBool("other", kDomain), true);
  // Forces a rewrite of the nested list; afterwards both the plain key and the nested one must
  // still be there.
  ASSERT_TRUE(defaults::set("fresh", true, kDomain));
  EXPECT_EQ(defaults::getBool("other", kDomain), true);
  EXPECT_TRUE(std::holds_alternative<defaults::Other>(*defaults::get("nest", kDomain)));
}

// Each set reads the file, changes one key and writes it all back, so two writers may both start
// from the same old content. The final count shows whether one of them undid the other's work.
TEST(Defaults, TwoProcessesWritingAtOnceLoseNoKey) {
  testsupport::TestEnv env;
  constexpr int kRounds = 150;
  // Each process writes its own keys and rewrites one shared counter key of
  // its own; without the lock, one rename would drop the other's keys.
  auto writer = [](const std::string& prefix) {
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
      // The call stands before && ok, so every write still runs after an earlier one has failed.
      ok = defaults::set(prefix + std::to_string(i), std::int64_t{i}, kDomain) && ok;
      ok = defaults::set(prefix + "last", std::int64_t{i}, kDomain) && ok;
    }
    return ok;
  };
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // _exit ends the child without running destructors, so its copy of env is not torn down while
  // the parent still uses the folder.
  if (pid == 0) _exit(writer("child") ? 0 : 1);
  const bool parentOk = writer("parent");
  int status = 0;
  // The child must be finished before the totals are read, or some of its keys could still be on
  // their way.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(parentOk);

  const auto values = defaults::all(kDomain);
  // For each process 150 numbered keys and one "last" key, 302 in all.
  EXPECT_EQ(values.size(), static_cast<std::size_t>(2 * kRounds + 2));
  for (const char* prefix : {"child", "parent"}) {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(defaults::getInt(prefix + std::to_string(i), kDomain), i) << prefix << i;
    }
    // The last round writes 149; a lower number would mean that an older value came back.
    EXPECT_EQ(defaults::getInt(std::string(prefix) + "last", kDomain), kRounds - 1) << prefix;
  }
}

// Only a stored boolean false turns the setting off. Text "no" and integer 0 are not converted but
// fall back to the default, true.
TEST(Defaults, PermanentDeleteReadsOnlyABooleanAndDefaultsToTrue) {
  testsupport::TestEnv env;
  const std::string file = defaults::domainFile(defaults::kAppDomain);
  struct Case {
    const char* name;
    std::optional<std::string> value;  // nullopt: no file at all
    bool expected;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, true},
      {"key absent", "", true},
      {"false", "<false/>", false},
      {"true", "<true/>", true},
      {"text no", "<string>no</string>", true},
      {"integer 0", "<integer>0</integer>", true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // The form with an error code does not throw if the file is missing, as in the first case.
    fs::remove(file, ec);
    if (c.value) {
      const std::string entry =
          c.value->empty() ? "" : "<key>permanentDelete</key>" + *c.value;
      // The extra key x keeps the list non-empty, so "key absent" differs from "no file".
      fixtures::writeFile(file, xmlList("<dict>" + entry + "<key>x</key><true/></dict>"));
    }
    // The expected answer changes from case to case within one process, so the setting has to be
    // read anew and not remembered.
    EXPECT_EQ(Safety::permanentDelete(), c.expected) << c.name;
  }
  // Written without naming a domain, which shows that set's default is the same domain that Safety
  // reads.
  ASSERT_TRUE(defaults::set("permanentDelete", false));
  EXPECT_FALSE(Safety::permanentDelete());
}
