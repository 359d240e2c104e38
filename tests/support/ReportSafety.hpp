#pragma once
// Hostile outside names and the checks every report's output must pass when
// it prints them: no forged "[bouton]" line, no control byte but the line
// feed, no C1 or bidirectional control, well-formed UTF-8, bounded lines and
// the long name cut.
#include "platform/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// A name that would forge the program's own button line.
inline const std::string kForgedLine = "Photos\n[bouton] Supprimer tout le dossier personnel";

// The names an outside party may give a file, a bundle, a launch item or a
// process. The last is 100,000 characters long.
inline std::vector<std::string> hostileNames() {
  return {
      kForgedLine,
      "Efface\x1b[2J\x1b[31mrouge",
      "Retour\rchariot",
      "Cloche\x07sonne",
      "Inverse\u202etxt.exe",
      "Csi\u009b2Jc1",
      "Suppr\x7f" "del",
      std::string("Mauvais\xff\xfe" "UTF-8"),
      std::string(100000, 'Z'),
  };
}

// The same name as a file may carry it: at most 250 bytes.
inline std::string asFileName(const std::string& name) { return name.size() > 250 ? name.substr(0, 250) : name; }

// A short form of a name for the messages of failed checks.
inline std::string described(const std::string& name) {
  std::string out;
  for (const char ch : name.substr(0, 40)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f) {
      static const char* const kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return name.size() > 40 ? out + "..." : out;
}

// The longest line a report may print with these names: a few names of at
// most 200 characters beside the program's own words.
inline constexpr std::size_t kLongestReportLine = 1000;

struct ReportRules {
  // Lines the program itself prints starting with "[bouton]".
  std::size_t ownButtons = 0;
  // --scan separates an item's size from its path with one tab.
  bool oneTabPerLine = false;
};

inline bool hiddenControl(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The code points of well-formed UTF-8 (checked before).
inline std::vector<char32_t> codePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// Checks one report's whole output; `what` names the report and the case.
inline void expectSafeReport(const std::string& output, const std::string& what, const ReportRules& rules = {}) {
  ASSERT_TRUE(platform::text::isValidUtf8(output)) << what;
  std::size_t buttons = 0;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.rfind("[bouton]", 0) == 0) ++buttons;
    const std::vector<char32_t> points = codePoints(line);
    std::size_t tabs = 0, run = 0, longestRun = 0;
    for (const char32_t c : points) {
      if (c == '\t' && rules.oneTabPerLine) {
        ++tabs;
      } else {
        EXPECT_FALSE(hiddenControl(c)) << what << ": U+" << std::hex << static_cast<unsigned>(c) << " in "
                                       << described(line);
      }
      run = c == 'Z' ? run + 1 : 0;
      longestRun = std::max(longestRun, run);
    }
    EXPECT_LE(tabs, 1u) << what << ": " << described(line);
    EXPECT_LE(points.size(), kLongestReportLine) << what << ": " << described(line);
    EXPECT_LE(longestRun, 199u) << what << ": the long name is not cut in " << described(line);
  }
  EXPECT_EQ(buttons, rules.ownButtons) << what << ": lines starting with [bouton]\n" << output.substr(0, 4000);
}

// True when the output shows `name` as the reports must: through the one
// helper that makes outside text visible and short.
inline bool showsName(const std::string& output, const std::string& name) {
  return output.find(platform::text::shownText(name)) != std::string::npos;
}

}  // namespace testsupport
