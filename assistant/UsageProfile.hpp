#pragma once
// What the advisor knows of the user's habits: the installed applications
// with their usage, the ones used in the last week, the favourites (at most
// eight, most opened first) and the habit words of the profile.
#include "assistant/AppUsage.hpp"

#include <string>
#include <vector>

struct Habits {
  std::vector<AppUsage> usage;         // every application found, in listing order
  std::vector<AppUsage> recent;        // used less than 8 days ago, most opened first
  std::vector<std::string> favorites;  // names of the first eight recent applications
  std::vector<std::string> profile;    // habit words, in the table's order
};

namespace UsageProfile {

// The habits drawn from these usage records at `now`.
Habits derive(std::vector<AppUsage> usage, AppUsage::Date now);

// Reads the installed applications in the order their folders list them
// (platform::applicationBundlesAsListed), then derives the habits.
Habits read();

// The habit words matched by these names (already lower-cased).
std::vector<std::string> profileOf(const std::vector<std::string>& lowerNames);

}  // namespace UsageProfile
