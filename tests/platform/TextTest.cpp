/*
 * Checks text handling for names shown to the user: lowering, sorting, counting, title case,
 * French dates, and the cleaning of untrusted strings before display. Nearly every test is a table
 * of inputs and exact expected outputs, run through a single function. The tables mix plain ASCII
 * with accents, emoji and invalid UTF-8, because byte-wise handling would pass the first and fail
 * the rest.
 */
#include "platform/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

TEST(Text, LowerFollowsFrenchRulesWhateverTheLocale) {
  // Literals with a raw byte are split in two, because a hex escape takes every hex digit after
  // it: in one piece, "\xff" would swallow the B that follows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Google Chrome", "google chrome"},
      {"ÉDITEUR Àccents", "éditeur àccents"},
      {"ŒUVRE ÇA", "œuvre ça"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"already lower", "already lower"},
      {std::string("Bad\xff" "BYTE"), std::string("bad\xff" "byte")},  // invalid UTF-8: ASCII only
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::text::lower(in), want) << in;
}

// Names sort as in a file manager: numbers by value, accents after the plain
// letter, case ignored, whatever the machine's locale.
TEST(TextNames, SortLikeAFileManager) {
  struct Case {
    const char* what;
    std::vector<std::string> shuffled;
    std::vector<std::string> sorted;
  };
  // Accents decide only between names whose letters are otherwise equal. "elan" comes before
  // "Élan", yet "Élan" comes before "Étoile" because l precedes t. In the same way "Çà" counts as
  // "ca" first, which is a prefix of "cab", so it precedes "Cable". "010" counts as 10 and falls
  // between 9 and 100.
  const std::vector<Case> cases = {
      {"numbers by value",
       {"App10", "App2", "App19", "App1", "App11"},
       {"App1", "App2", "App10", "App11", "App19"}},
      {"leading zeros and numbers inside the name",
       {"Photo 100 b", "Photo 9 b", "Photo 010 a"},
       {"Photo 9 b", "Photo 010 a", "Photo 100 b"}},
      {"accents after the plain letter, before the next one",
       {"Zeta", "Élan", "elan", "Ecran", "Étoile"},
       {"Ecran", "elan", "Élan", "Étoile", "Zeta"}},
      {"case ignored",
       {"zoom", "Alpha", "beta", "ALPHA 2"},
       {"Alpha", "ALPHA 2", "beta", "zoom"}},
      {"ligatures and cedillas",
       {"Œuvre", "Cobalt", "Ocre", "Cable", "Çà"},
       {"Çà", "Cable", "Cobalt", "Ocre", "Œuvre"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.shuffled;
    // A negative result means "before". Zero must give false here, since std::stable_sort needs a
    // strict ordering.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return platform::text::compareNames(a, b) < 0; });
    EXPECT_EQ(names, c.sorted) << c.what;
  }
  // Equal names differ only by case: equal, so a stable sort keeps their order.
  EXPECT_EQ(platform::text::compareNames("Notes", "notes"), 0);
  EXPECT_LT(platform::text::compareNames("Note", "Noté"), 0);
  // A decomposed "é" is the composed one.
  EXPECT_EQ(platform::text::compareNames("E\u0301lan", "\u00C9lan"), 0);
}

TEST(Text, CharacterCountIsWhatAReaderCounts) {
  // The unit is what is seen as one character, not the byte or the code point. The family emoji is
  // three emoji held together by two joiners, five code points in all, and counts as 1. A lead
  // byte with nothing after it still counts as 1.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"Zoom", 4},
      {"R\u00e9", 2},                        // precomposed é
      {"Re\u0301", 2},                       // e + combining acute
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // one family emoji
      {"caf\u00e9 cr\u00e8me", 10},
      {std::string("ab\xff" "c"), 4},         // a stray byte is one character
      {std::string("\xc3"), 1},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::text::characterCount(in), want) << in;
}

TEST(Text, FrenchDatesComeFromIcu) {
  // The expected hours are in UTC, so the zone is fixed before the first date is formatted. The
  // setting stays in force for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-01 09:15:00 UTC
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1772356500));
  EXPECT_EQ(platform::text::frenchDate(when, "d MMMM"), "1 mars");
  EXPECT_EQ(platform::text::frenchDate(when, "EEEE d MMMM y HH:mm"), "dimanche 1 mars 2026 09:15");
}

}  // namespace

TEST(TextTitleCase, WordByWordWithRootRules) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Letters after the first are lowered, so "MYSQL" becomes "Mysql", and repeated blanks are kept.
  // "istanbul" gets a plain I, where Turkish rules would give a dotted one. A word that starts
  // with a digit keeps its first letter small.
  const Row rows[] = {{"my local server", "My Local Server"}, {"MYSQL", "Mysql"}, {"", ""},
                      {"été  ÉTÉ", "Été  Été"},                 {"istanbul", "Istanbul"}, {"3dtool x", "3dtool X"}};
  for (const Row& r : rows) EXPECT_EQ(platform::text::titleCase(r.in), r.out) << r.in;
}

namespace {

const std::string kMark = "\uFFFD";
// A single character, so it takes up one place of the limit.
const std::string kEllipsis = "\u2026";

// Repeats a whole UTF-8 sequence; the std::string fill constructor can repeat only a single byte.
std::string times(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

// Each unwanted character or invalid byte is replaced by one mark, never dropped, so the reader
// sees that something was there. With ESC replaced, "[2J" stays visible as harmless text. The
// zero-width joiner is kept because emoji need it, although the direction marks right after it in
// Unicode are replaced.
TEST(TextShown, ControlsBidiAndBadBytesBecomeTheMarkAndLongTextsAreCut) {
  struct Case {
    const char* what;
    std::string in;
    std::size_t limit;
    std::string want;
  };
  // The ellipsis counts toward the limit: 200 characters pass unchanged, while 201 become 199 plus
  // the ellipsis. The NUL case passes its length explicitly, as the literal would otherwise end at
  // the NUL.
  const std::vector<Case> cases = {
      {"empty", "", 200, ""},
      {"plain", "Safari", 200, "Safari"},
      {"accents, wide and emoji stay", "Caf\u00e9 \u65e5\u672c \U0001F468\u200D\U0001F469 \u00a0x", 200,
       "Caf\u00e9 \u65e5\u672c \U0001F468\u200D\U0001F469 \u00a0x"},
      {"a forged line", "Photos\n[bouton] Supprimer", 200, "Photos" + kMark + "[bouton] Supprimer"},
      {"tab, CR, BEL, ESC", "a\tb\rc\x07" "d\x1b[2J", 200, "a" + kMark + "b" + kMark + "c" + kMark + "d" + kMark + "[2J"},
      {"NUL and DEL", std::string("x\0y\x7f", 4), 200, "x" + kMark + "y" + kMark},
      {"C1 controls", "\u0080a\u0085b\u009b2J\u009f", 200, kMark + "a" + kMark + "b" + kMark + "2J" + kMark},
      {"bidirectional controls",
       "\u202a\u202b\u202c\u202d\u202e|\u2066\u2067\u2068\u2069|\u200e\u200f\u061c", 200,
       times(kMark, 5) + "|" + times(kMark, 4) + "|" + times(kMark, 3)},
      {"invalid bytes", std::string("bad\xff\xfe" "end"), 200, "bad" + kMark + kMark + "end"},
      {"a cut sequence at the end", std::string("caf\xc3"), 200, "caf" + kMark},
      {"exactly the limit", std::string(200, 'n'), 200, std::string(200, 'n')},
      {"one over the limit", std::string(201, 'n'), 200, std::string(199, 'n') + kEllipsis},
      {"a hundred thousand", std::string(100000, 'n'), 200, std::string(199, 'n') + kEllipsis},
      {"the limit counts characters, not bytes", times("\u00e9", 201), 200, times("\u00e9", 199) + kEllipsis},
      {"marks count as one character each", std::string(300, '\n'), 200, times(kMark, 199) + kEllipsis},
      {"another limit", "abcdef", 5, "abcd" + kEllipsis},
      {"no limit", std::string(5000, 'n') + "\x1b", std::string::npos, std::string(5000, 'n') + kMark},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::text::shownText(c.in, c.limit), c.want) << c.what;
  EXPECT_EQ(platform::text::shownText(std::string(300, 'n')), std::string(199, 'n') + kEllipsis)
      << "names are cut at 200 characters by default";
}

// Two limits apply: each name between slashes is cut at 200 characters, and the whole path at
// 2000.
TEST(TextShown, PathsCutEachNameAndTheWhole) {
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  };
  const std::string longName(250, 'Z');
  std::string deep;
  // Thirty pieces of 100 characters make 3000. Each name has only 99, so just the limit on the
  // whole can apply: 1999 characters are kept, then the ellipsis.
  for (int i = 0; i < 30; ++i) deep += "/" + std::string(99, 'd');
  const std::vector<Case> cases = {
      {"plain", "/home/me/Library/Caches/com.example", "/home/me/Library/Caches/com.example"},
      {"tilde", "~/Documents/x", "~/Documents/x"},
      {"a long name inside", "/a/" + longName + "/b", "/a/" + std::string(199, 'Z') + kEllipsis + "/b"},
      {"controls inside", "~/x\ny/\x1b[2J", "~/x" + kMark + "y/" + kMark + "[2J"},
      {"a long path of short names", deep, deep.substr(0, 1999) + kEllipsis},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::text::shownPath(c.in), c.want) << c.what;
}
