/*
 * Derives the user's habits from the usage of the listed applications. read collects an AppUsage
 * for each bundle and passes the list to derive with the current time. derive keeps the recently
 * opened apps, ranks them by use count, and takes both the favorites and the lower-case names from
 * that ranking; profileOf then matches those names against a fixed keyword table.
 */
#include "assistant/UsageProfile.hpp"

#include "platform/Bundle.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace UsageProfile {

namespace {

struct ProfileRow {
  std::string_view word;
  bool containment;  // a name matches when it contains a keyword; else when it equals one
  std::vector<std::string_view> keywords;
};

const std::array<ProfileRow, 5>& profileTable() {
  static const std::array<ProfileRow, 5> kRows = {{
      {"Développeur", true,
       {"xcode", "visual studio code", "code", "cursor", "windsurf", "devin", "terminal",
        "github desktop", "docker"}},
      {"Communication", false, {"discord", "messages", "slack", "telegram", "whatsapp"}},
      {"Musique", false, {"spotify", "musique", "music", "deezer"}},
      {"IA au quotidien", true, {"claude", "chatgpt", "gemini"}},
      {"Sport auto / jeux", true, {"steam", "racing", "raceweek", "motorsport"}},
  }};
  return kRows;
}

}  // namespace

// The names must already be in lower case, like the keywords. "xcode beta" matches by containment,
// while "apple music" equals no keyword of its row. Words come out in table order, each once
// however many names match.
std::vector<std::string> profileOf(const std::vector<std::string>& lowerNames) {
  std::vector<std::string> profile;
  for (const ProfileRow& row : profileTable()) {
    const bool matched = std::any_of(lowerNames.begin(), lowerNames.end(), [&row](const std::string& name) {
      return std::any_of(row.keywords.begin(), row.keywords.end(), [&](std::string_view key) {
        return row.containment ? name.find(key) != std::string::npos : name == key;
      });
    });
    if (matched) profile.emplace_back(row.word);
  }
  return profile;
}

Habits derive(std::vector<AppUsage> usage, AppUsage::Date now) {
  Habits habits;
  habits.usage = std::move(usage);
  for (const AppUsage& app : habits.usage) {
    const std::optional<std::int64_t> days = app.daysSinceUse(now);
    // An app with no known last use is left out; 7 days still count as recent, 8 do not.
    if (days && *days < 8) habits.recent.push_back(app);
  }
  // Has to precede the loop below, which takes the first eight as favorites.
  std::stable_sort(habits.recent.begin(), habits.recent.end(),
                   [](const AppUsage& a, const AppUsage& b) { return a.useCount > b.useCount; });
  std::vector<std::string> lowerNames;
  for (std::size_t i = 0; i < habits.recent.size(); ++i) {
    if (i < 8) habits.favorites.push_back(habits.recent[i].name);
    // Outside the limit of eight, so every recent app counts for the profile.
    lowerNames.push_back(platform::text::lower(habits.recent[i].name));
  }
  habits.profile = profileOf(lowerNames);
  return habits;
}

Habits read() {
  std::vector<AppUsage> usage;
  for (const std::string& path : platform::applicationBundlesAsListed()) usage.push_back(AppUsage::of(path));
  return derive(std::move(usage), std::chrono::system_clock::now());
}

}  // namespace UsageProfile
