#pragma once
// The sidebar sections of the application, named by the proposals, the
// assistant's tools, the advisor's actions and the state object. The raw
// value of a section is its case name; its title is the French name shown.
#include <array>
#include <optional>
#include <string_view>

enum class Section {
  smart,
  advisor,
  storage,
  cleanup,
  protection,
  performance,
  apps,
  updates,
  privacy,
  clutter,
  history,
  settings,
};

namespace sections {

// Every section in declaration order.
inline constexpr std::array<Section, 12> kAll = {
    Section::smart,       Section::advisor, Section::storage, Section::cleanup,
    Section::protection,  Section::performance, Section::apps, Section::updates,
    Section::privacy,     Section::clutter, Section::history, Section::settings,
};

// The case name: "smart", "advisor", ...
constexpr std::string_view rawValue(Section s) {
  switch (s) {
    case Section::smart: return "smart";
    case Section::advisor: return "advisor";
    case Section::storage: return "storage";
    case Section::cleanup: return "cleanup";
    case Section::protection: return "protection";
    case Section::performance: return "performance";
    case Section::apps: return "apps";
    case Section::updates: return "updates";
    case Section::privacy: return "privacy";
    case Section::clutter: return "clutter";
    case Section::history: return "history";
    case Section::settings: return "settings";
  }
  return "";
}

// The French title shown in the sidebar.
constexpr std::string_view title(Section s) {
  switch (s) {
    case Section::smart: return "Analyse intelligente";
    case Section::advisor: return "Conseiller IA";
    case Section::storage: return "Stockage";
    case Section::cleanup: return "Nettoyage";
    case Section::protection: return "Protection";
    case Section::performance: return "Performances";
    case Section::apps: return "Applications";
    case Section::updates: return "Mises à jour";
    case Section::privacy: return "Vie privée";
    case Section::clutter: return "Encombrement";
    case Section::history: return "Historique";
    case Section::settings: return "Réglages";
  }
  return "";
}

// The section of a raw value, or nothing for an unknown text.
constexpr std::optional<Section> fromRawValue(std::string_view raw) {
  for (Section s : kAll) {
    if (rawValue(s) == raw) return s;
  }
  return std::nullopt;
}

}  // namespace sections
