#pragma once
// The ten tools through which every assistant engine reaches the Mac: their
// descriptions for the models, and the one dispatcher that answers a call
// from a ToolContext. The model's output is outside input: a tool name only
// selects from the fixed table, and no argument ever becomes a path that is
// opened, a command or an address.
#include "assistant/Proposal.hpp"
#include "assistant/ToolContext.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MacTools {

struct Spec {
  std::string name;
  std::string description;
  std::optional<std::string> argument;  // the one optional text argument
};

// The ten tools, in the order the engines offer them.
const std::vector<Spec>& specs();

// Answers one call. Never fails: an unknown tool or a refused action is a
// text too. Only "proposer_action" adds to `box` (at most once). Thread-safe,
// keeps nothing between calls.
std::string run(std::string_view name, const std::optional<std::string>& argument,
                const ToolContext& context, ProposalBox& box);

// ---- Pieces shared by the tools (exposed for tests) ----

// A whole number from a floating-point value, truncated toward zero; "?" when
// the value is not finite or does not fit a signed 64-bit count.
std::string whole(double value);
// An unsigned byte count as a signed one, saturating at the largest.
std::int64_t toSigned(std::uint64_t bytes);
// a + b, saturating instead of overflowing.
std::int64_t addSaturating(std::int64_t a, std::int64_t b);
// The "applis" tool alone (it reads the applications folder itself).
std::string apps(const std::optional<std::string>& argument);
// The "historique" tool alone.
std::string history(const std::vector<CleanSession>& sessions);

}  // namespace MacTools
