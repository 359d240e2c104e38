#pragma once
// Launch agents and daemons rated for risk: the program each one starts,
// who signed it, and French reasons.
#include "platform/Cancel.hpp"
#include "platform/Uuid.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LaunchItem {
  enum class Risk { ok = 0, unknown = 1, suspicious = 2 };

  platform::UuidBytes id{};  // new at every scan
  std::string plist;
  std::string label;
  std::optional<std::string> program;  // as the property list writes it
  std::optional<std::string> signer;
  Risk risk = Risk::unknown;
  std::vector<std::string> reasons;
};

// The case name of a risk ("ok", "unknown", "suspicious").
std::string_view riskName(LaunchItem::Risk risk);
// A risk from its raw value; nothing outside 0...2.
std::optional<LaunchItem::Risk> riskFromRaw(int raw);
inline bool operator<(LaunchItem::Risk a, LaunchItem::Risk b) { return static_cast<int>(a) < static_cast<int>(b); }

namespace ProtectionScanner {

// ~/Library/LaunchAgents, /Library/LaunchAgents, /Library/LaunchDaemons
// (the last two under the system root).
std::vector<std::string> folders();

// Every property list of the folders, riskiest first (stable). A cancelled
// token gives nothing; it is looked at between property lists.
std::vector<LaunchItem> scan(const platform::Cancel& cancel = {});

// The rating of one property list; always a record.
LaunchItem inspect(const std::string& plist);

}  // namespace ProtectionScanner
