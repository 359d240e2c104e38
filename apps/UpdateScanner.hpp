#pragma once
// Newer versions of other software: the update feeds of the applications in
// /Applications (their "SUFeedURL"), the outdated Homebrew packages, and the
// upgrade of one found update.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One available update. Identified by its source and name.
struct UpdateItem {
  // Where the update comes from; the raw values are the labels shown.
  enum class Source { cask, formula, sparkle };

  std::string name;       // feed: the bundle's file name without ".app"; Homebrew: the package
  std::string installed;  // installed version as shown
  std::string latest;     // newest version found
  Source source = Source::sparkle;
  std::optional<std::string> appURL;  // the application bundle, when on disk

  std::string id() const;

  static std::string_view rawValue(Source source);  // "Appli Homebrew", "Outil Homebrew", "Mise à jour intégrée"
  static std::optional<Source> fromRawValue(std::string_view text);
  static std::string_view caseName(Source source);  // "cask", "formula", "sparkle"

  bool operator==(const UpdateItem&) const = default;
};

namespace UpdateScanner {

// The newest versions a feed announces.
struct FeedVersions {
  std::optional<std::string> shortVersion;  // newest "sparkle:shortVersionString"
  std::string build;                        // newest "sparkle:version"
  bool operator==(const FeedVersions&) const = default;
};

// Fetches every feed of the applications at the top level of /Applications
// at once (https feeds only: any other address gives no record and no
// request) and returns one record per application with a newer version, in
// the order the feeds answered. Blocks its caller; never fails.
std::vector<UpdateItem> sparkle();

// The newest build and short version of a feed's bytes; nothing when the
// bytes are not UTF-8 or no acceptable build version is present.
std::optional<FeedVersions> latestVersion(std::string_view feed);

// Values of a tag in both its forms, element values first: <TAG>v</TAG>
// (v without "<", not empty) and TAG="v" (v without '"', not empty). One
// linear pass per form.
std::vector<std::string> tagValues(std::string_view text, std::string_view tag);

// Real path of an executable Homebrew, or nothing.
std::optional<std::string> brew();

// The outdated casks, then the outdated formulae. Never fails: without
// Homebrew or with an unreadable report the list is empty.
std::vector<UpdateItem> homebrew();

// Reads one list ("casks" or "formulae") of Homebrew's "outdated --json=v2"
// report as records of `source`.
std::vector<UpdateItem> items(const nlohmann::json& report, std::string_view key, UpdateItem::Source source);

// Upgrades one record: Homebrew packages with Homebrew, feed applications by
// opening them. Returns the verdict and a French message. Blocks its caller.
std::pair<bool, std::string> upgrade(const UpdateItem& item);

// Test seam: the time-out of one feed request (8 s when not set).
void setFeedTimeoutForTests(std::optional<std::chrono::milliseconds> timeout);

}  // namespace UpdateScanner
