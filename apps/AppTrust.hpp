#pragma once
// How far each installed application can be trusted: known adware first,
// then its code signature against an ordered table of requirements.
#include "platform/Cancel.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AppTrust {
  enum class Level { adware = 0, unsigned_ = 1, local = 2, signed_ = 3, apple = 4 };

  std::string url;   // the bundle rated; also its identity
  std::string name;  // CFBundleName, else the file name without its extension
  Level level = Level::unsigned_;
  std::string detail;

  const std::string& id() const { return url; }
  bool operator==(const AppTrust&) const = default;
};

// The case name of a level ("adware", "unsigned", "local", "signed", "apple").
std::string_view levelName(AppTrust::Level level);
// A level from its raw value; nothing outside 0...4.
std::optional<AppTrust::Level> levelFromRaw(int raw);

namespace AppTrustScanner {

// Lower-case identifier prefixes and name fragments of known adware.
extern const std::array<std::string_view, 30> adware;

struct Requirement {
  std::string_view text;
  AppTrust::Level level;
  std::string_view detail;
};
extern const std::array<Requirement, 4> reqs;

// Every bundle directly in /Applications and in ~/Applications, rated
// concurrently, worst level first, then by name (plain byte order), stable.
// A cancelled token gives nothing; it is looked at between bundles.
std::vector<AppTrust> scan(const platform::Cancel& cancel = {});

// The verdict for one bundle (which may be missing).
AppTrust check(const std::string& url);

}  // namespace AppTrustScanner

namespace Signature {

// The name of whoever validly signed the code at `url` (a bundle or a single
// executable): the leaf certificate's common name, else its team; nothing
// when basic validation fails.
std::optional<std::string> teamName(const std::string& url);

}  // namespace Signature
