/*
 * Gives each proposal a button text and a hash according to the variant's active case, and lets
 * ProposalBox collect distinct proposals under one mutex until take empties it.
 */
#include "assistant/Proposal.hpp"

#include "engine/Files.hpp"
#include "platform/Paths.hpp"

#include <algorithm>
#include <functional>

namespace {

// Mixing in shifted copies of the seed makes the order of the fields count, so swapping two values
// usually gives another hash.
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::string Proposal::label() const {
  if (const auto* open = std::get_if<Open>(&action)) {
    return "Ouvrir « " + std::string(sections::title(open->section)) + " »";
  }
  if (const auto* del = std::get_if<DeleteFolder>(&action)) {
    return "Supprimer " + platform::lastComponent(del->path) + " (" + Files::byteFormatter(del->size) + ")";
  }
  return "Lancer le nettoyage sans risque";
}

std::size_t std::hash<Proposal>::operator()(const Proposal& p) const noexcept {
  if (const auto* open = std::get_if<Proposal::Open>(&p.action)) {
    return combine(1, std::hash<std::string_view>{}(sections::rawValue(open->section)));
  }
  if (const auto* del = std::get_if<Proposal::DeleteFolder>(&p.action)) {
    return combine(combine(2, std::hash<std::string>{}(del->path)), std::hash<std::int64_t>{}(del->size));
  }
  return 0;
}

void ProposalBox::add(const Proposal& p) {
  std::lock_guard guard(lock_);
  if (std::find(items_.begin(), items_.end(), p) == items_.end()) items_.push_back(p);
}

std::vector<Proposal> ProposalBox::take() {
  std::lock_guard guard(lock_);
  std::vector<Proposal> out;
  // Swapping under the lock means a proposal added by another thread lands either in this result
  // or in the next one.
  out.swap(items_);
  return out;
}
