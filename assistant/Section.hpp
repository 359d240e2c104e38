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

// The section of a raw value (exact, case-sensitive match of the whole
// text), or nothing for any other text.
constexpr std::optional<Section> fromRaw(std::string_view raw) {
  for (Section s : kAll) {
    if (rawValue(s) == raw) return s;
  }
  return std::nullopt;
}

// The identity of a section in lists: its raw value.
constexpr std::string_view id(Section s) { return rawValue(s); }

// The name of the section's symbol image, mapped to a picture by the
// interface.
constexpr std::string_view icon(Section s) {
  switch (s) {
    case Section::smart: return "sparkles";
    case Section::advisor: return "brain.head.profile";
    case Section::storage: return "internaldrive";
    case Section::cleanup: return "trash.circle";
    case Section::protection: return "shield.lefthalf.filled";
    case Section::performance: return "gauge.with.dots.needle.67percent";
    case Section::apps: return "square.grid.2x2";
    case Section::updates: return "arrow.down.circle";
    case Section::privacy: return "hand.raised";
    case Section::clutter: return "folder.badge.questionmark";
    case Section::history: return "clock.arrow.circlepath";
    case Section::settings: return "gearshape";
  }
  return "";
}

// The standard named colours of the interface; the interface maps each to
// its colour value.
enum class Tint { teal, cyan, indigo, green, orange, pink, blue, yellow, red, purple, mint };

// The section's accent colour.
constexpr Tint tint(Section s) {
  switch (s) {
    case Section::smart: return Tint::teal;
    case Section::advisor: return Tint::cyan;
    case Section::storage: return Tint::indigo;
    case Section::cleanup: return Tint::green;
    case Section::protection: return Tint::orange;
    case Section::performance: return Tint::pink;
    case Section::apps: return Tint::blue;
    case Section::updates: return Tint::yellow;
    case Section::privacy: return Tint::red;
    case Section::clutter: return Tint::purple;
    case Section::history: return Tint::mint;
    case Section::settings: return Tint::teal;
  }
  return Tint::teal;
}

}  // namespace sections
