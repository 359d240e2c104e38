/*
 * Answers a tool call by turning a ToolContext into French text. run matches the tool's name and
 * hands over to one function, which builds the whole answer as a string; whole, toSigned and
 * addSaturating keep figures within the signed 64-bit range on the way. The junk and trust answers
 * fall back on a scan of their own when the context holds no result. proposeAction alone has an
 * effect beyond its text: it puts a button in the ProposalBox and carries nothing out itself.
 */
#include "assistant/MacTools.hpp"

#include "engine/Files.hpp"
#include "platform/Counts.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace MacTools {
namespace {

std::string size(std::int64_t bytes) { return Files::byteFormatter(bytes); }

// Writes the separator before each piece but the first, so an empty range gives an empty string.
// The flag decides this rather than out.empty(), because a first piece may itself be empty and
// still needs a separator after it.
template <typename Range, typename Fn>
std::string joined(const Range& items, std::string_view separator, Fn&& piece) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += separator;
    first = false;
    out += piece(item);
  }
  return out;
}

// A sort key that keeps a strict weak order when a figure is not a number.
double orderKey(double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; }

// The processor load and battery health are fractions scaled to percent, and whole truncates:
// 0.429 shows as 42. Uptime is divided by 3600, so 9000 shows as 2 h.
std::string machineState(const ToolContext& c) {
  const auto& s = c.snapshot;
  const auto& h = c.health;
  std::string battery = "aucune";
  if (h.battery) {
    battery = std::to_string(h.battery->percent) + " %, santé " + whole(h.battery->health * 100) + " %, " +
              platform::text::counted(h.battery->cycles, "cycle", "cycles");
  }
  const std::string free = size(s.diskFree);
  // The adjective has to agree with the number as printed, not with the byte count, so the
  // quantity is taken from the formatted text.
  const std::string_view freeWord =
      platform::text::agree(platform::text::shownQuantity(free), " libre sur ", " libres sur ");
  return "Processeur " + whole(s.cpu * 100) + " %. Mémoire " + size(toSigned(s.memUsed)) + " sur " +
         size(toSigned(s.memTotal)) + ", échange " + size(toSigned(h.swapUsed)) + ", pression " +
         monitor::pressureWord(h.pressure) + ".\nDisque : " + free + std::string(freeWord) + size(s.diskTotal) +
         ". Chaleur " + monitor::heatWord(h.thermal) + ". Allumé depuis " + whole(h.uptime / 3600) +
         " h.\nBatterie : " + battery + ".";
}

// Both rankings hold pointers into c.processes, so no process is copied; the stable sorts keep the
// context's order between equal figures.
std::string heavyUsers(const ToolContext& c) {
  std::vector<const monitor::ProcInfo*> byCpu;
  for (const auto& p : c.processes) byCpu.push_back(&p);
  std::vector<const monitor::ProcInfo*> byMemory = byCpu;
  // A process whose load is NaN ranks last, and whole prints it as "?" if it still makes the first
  // six.
  std::stable_sort(byCpu.begin(), byCpu.end(),
                   [](auto* a, auto* b) { return orderKey(a->cpu) > orderKey(b->cpu); });
  std::stable_sort(byMemory.begin(), byMemory.end(), [](auto* a, auto* b) { return a->memory > b->memory; });
  // The minimum keeps resize from growing the vector: with 4 processes it stays at 4, where a
  // plain 6 would append null pointers that the lambdas below dereference.
  byCpu.resize(std::min<std::size_t>(byCpu.size(), 6));
  byMemory.resize(std::min<std::size_t>(byMemory.size(), 6));
  const std::string cpu = joined(byCpu, ", ", [](auto* p) {
    // This load is printed as it stands, unlike the snapshot's fraction in machineState, which is
    // multiplied by 100.
    return p->name + " " + whole(p->cpu) + " %" + (p->system ? " (macOS)" : "");
  });
  const std::string memory =
      joined(byMemory, ", ", [](auto* p) { return p->name + " " + size(toSigned(p->memory)); });
  return "Processeur : " + cpu + ".\nMémoire : " + memory + ".\nApplis favorites (à ne pas fermer d'office) : " +
         joined(c.favorites, ", ", [](const std::string& f) { return f; }) + ".";
}

std::string diskSpace(const ToolContext& c) {
  std::string types = c.storage.slices.empty()
                          ? std::string("pas encore mesuré")
                          : joined(c.storage.slices, ", ",
                                   [](const StorageSlice& s) { return s.name + " " + size(s.size); });
  std::string folders = "pas encore mesuré";
  if (!c.spaceMap.empty()) {
    // Takes up to 15 entries in the map's own order. Nothing is sorted here, so the heading about
    // the biggest folders rests on the order in which the map arrives.
    const std::vector<SpaceEntry> first(c.spaceMap.begin(),
                                        c.spaceMap.begin() + std::min<std::size_t>(c.spaceMap.size(), 15));
    folders = joined(first, "\n", [](const SpaceEntry& e) {
      return Files::tilde(e.url) + " " + size(e.size) + " [" + std::string(SpaceRisk::label(e.risk.level)) + "]";
    });
  }
  return "Par type : " + types + ".\nPlus gros dossiers :\n" + folders;
}

std::string possibleCleaning(const ToolContext& c) {
  // An empty list may mean that no measure was made, so the scan runs inside this call. Its result
  // serves this answer only; the context stays unchanged.
  const std::vector<JunkCategory> junk = c.junk.empty() ? JunkScanner::scan() : c.junk;
  return joined(junk, "\n", [](const JunkCategory& cat) {
    std::int64_t total = 0;
    // Signed overflow is undefined, so the sum stops at the limit instead.
    for (const auto& item : cat.items) total = addSaturating(total, item.size);
    return cat.title + " : " + size(total) + " dont " + size(cat.selected()) + " sans risque";
  });
}

std::string startup(const ToolContext& c) {
  return "Ouverture de session : " + joined(c.loginApps, ", ", [](const LoginApp& a) { return a.name; }) +
         ".\nServices : " + joined(c.startup, ", ", [](const monitor::StartupItem& s) {
           return s.displayName() + " (" + (s.enabled ? "actif" : "désactivé") + ")";
         });
}

std::string updates(const ToolContext& c) {
  // An empty list cannot tell "none found" from "not checked", hence the wording that covers both.
  if (c.updates.empty()) return "Aucune mise à jour connue (ou pas encore vérifié).";
  return joined(c.updates, "\n", [](const UpdateItem& u) {
    return u.name + " " + u.installed + " → " + u.latest + " (" + std::string(UpdateItem::rawValue(u.source)) + ")";
  });
}

// The apple level leaves the switch and gives an empty text; security filters that level out
// before asking for a label.
std::string trustLabel(AppTrust::Level level) {
  switch (level) {
    case AppTrust::Level::adware: return "Logiciel publicitaire connu";
    case AppTrust::Level::unsigned_: return "Non signée";
    case AppTrust::Level::local: return "Signature locale";
    case AppTrust::Level::signed_: return "Signée, non validée par Apple";
    case AppTrust::Level::apple: break;
  }
  return "";
}

std::string security(const ToolContext& c) {
  // Has to be a local that lives to the end of the function, because reported points into it,
  // whether it holds the context's copy or a fresh scan.
  const std::vector<AppTrust> verdicts = c.appTrust.empty() ? AppTrustScanner::scan() : c.appTrust;
  std::vector<const AppTrust*> reported;
  for (const auto& t : verdicts) {
    if (t.level != AppTrust::Level::apple) reported.push_back(&t);
  }
  if (reported.empty()) return "Toutes les applis sont validées par Apple, aucun logiciel publicitaire connu.";
  return joined(reported, "\n", [](const AppTrust* t) {
    return t->name + " : " + trustLabel(t->level);
  });
}

// Spaces and tabs at both ends, not line breaks.
std::string_view trimHorizontal(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The words are in lower case because proposeAction lowers the keyword before comparing. The same
// eight are spelled out in the proposer_action description in specs, so a change here needs one
// there. Sections without a word, such as settings, cannot be proposed.
constexpr std::array<std::pair<std::string_view, Section>, 8> kOpenKeywords = {{
    {"stockage", Section::storage},
    {"nettoyage", Section::cleanup},
    {"protection", Section::protection},
    {"performances", Section::performance},
    {"applications", Section::apps},
    {"mises_a_jour", Section::updates},
    {"vie_privee", Section::privacy},
    {"encombrement", Section::clutter},
}};

// Adds at most one proposal; a missing argument becomes an empty view and ends as an unknown
// action. The part before the colon is matched with its case, and only outer blanks are trimmed.
std::string proposeAction(const std::optional<std::string>& argument, const ToolContext& c, ProposalBox& box) {
  const std::string_view action = trimHorizontal(argument ? std::string_view(*argument) : std::string_view());
  if (action == "nettoyage_sans_risque") {
    box.add(Proposal::cleanSafe());
    return "Bouton proposé : nettoyage sans risque.";
  }
  if (action.starts_with("ouvrir:")) {
    // Skips the 7 characters of "ouvrir:", so "ouvrir:Stockage" is looked up as "stockage".
    const std::string keyword = platform::text::lower(action.substr(7));
    for (const auto& [word, section] : kOpenKeywords) {
      if (keyword == word) {
        box.add(Proposal::open(section));
        return "Bouton proposé : ouvrir " + std::string(sections::title(section)) + ".";
      }
    }
    return "Action inconnue.";
  }
  if (action.starts_with("supprimer:")) {
    // Only an exact path of the measured map counts; nothing here opens it.
    const std::string wanted = Files::expandTilde(action.substr(10));
    // The whole text must be equal after tilde expansion, so a parent folder or an added trailing
    // slash does not match unless the map lists it that way.
    const auto found = std::find_if(c.spaceMap.begin(), c.spaceMap.end(),
                                    [&](const SpaceEntry& e) { return e.url == wanted; });
    // The end test comes first because found may be dereferenced only when it points to an entry.
    if (found == c.spaceMap.end() || found->risk.level == SpaceRisk::Level::keep) {
      return "Refusé : ce dossier n'est pas dans la liste ou il est à garder.";
    }
    // Path and size are taken from the map entry, so the button carries the measured size.
    box.add(Proposal::deleteFolder(found->url, found->size));
    return "Bouton proposé : supprimer " + Files::tilde(found->url) + ".";
  }
  return "Action inconnue.";
}

}  // namespace

std::string whole(double value) {
  if (!std::isfinite(value)) return "?";
  // The range is tested before the cast because converting a double that does not fit is
  // undefined. 42.9 gives "42", and -0.5 becomes negative zero, which prints as "0".
  const double t = std::trunc(value);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return "?";
  return std::to_string(static_cast<std::int64_t>(t));
}

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
  // which limit was passed: the maximum plus 1 stays at the maximum.
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

std::int64_t toSigned(std::uint64_t bytes) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The minimum is taken while the value is still unsigned: 2^63 becomes 2^63 - 1, where casting
  // first would give a negative count.
  return static_cast<std::int64_t>(std::min(bytes, kMax));
}

// Built once, on the first call, and shared by reference afterwards; the language makes that
// initialization thread-safe. Each name must equal the string compared in run, since nothing else
// ties the two together.
const std::vector<Spec>& specs() {
  static const std::vector<Spec> kSpecs = {
      {"etat_du_mac",
       "État en direct : processeur, mémoire, mémoire d'échange, disque, chaleur, batterie, temps allumé.",
       std::nullopt},
      {"gros_consommateurs", "Applis et processus qui utilisent le plus de processeur et de mémoire maintenant.",
       std::nullopt},
      {"espace_disque",
       "Répartition du disque par type et plus gros dossiers, avec le risque de suppression de chacun.",
       std::nullopt},
      {"nettoyage_possible",
       "Ce que le Nettoyage peut retirer, par catégorie, en distinguant le sans risque du reste.", std::nullopt},
      {"applis",
       "Applis installées : dernière ouverture, fréquence d'usage, taille. Argument facultatif : un nom "
       "d'appli pour le détail.",
       "nom"},
      {"demarrage", "Ce qui se lance au démarrage : applis d'ouverture de session et services.", std::nullopt},
      {"mises_a_jour", "Applis et outils qui ont une nouvelle version.", std::nullopt},
      {"securite", "Applis non validées par Apple, logiciels publicitaires, services suspects.", std::nullopt},
      {"historique", "Derniers nettoyages faits avec Zelvan Clean.", std::nullopt},
      {"proposer_action",
       "Propose à l'utilisateur un bouton à cliquer. Argument : « nettoyage_sans_risque », « ouvrir:<rubrique> » "
       "(stockage, nettoyage, protection, performances, applications, mises_a_jour, vie_privee, encombrement) "
       "ou « supprimer:<chemin> » pour un dossier sans risque ou à vérifier de la liste espace_disque.",
       "action"},
  };
  return kSpecs;
}

// Names are compared exactly, case included. The argument reaches only "applis" and
// "proposer_action"; the other tools ignore it.
std::string run(std::string_view name, const std::optional<std::string>& argument, const ToolContext& context,
                ProposalBox& box) {
  if (name == "etat_du_mac") return machineState(context);
  if (name == "gros_consommateurs") return heavyUsers(context);
  if (name == "espace_disque") return diskSpace(context);
  if (name == "nettoyage_possible") return possibleCleaning(context);
  if (name == "applis") return apps(argument);
  if (name == "demarrage") return startup(context);
  if (name == "mises_a_jour") return updates(context);
  if (name == "securite") return security(context);
  if (name == "historique") return history(context.sessions);
  if (name == "proposer_action") return proposeAction(argument, context, box);
  return "Outil inconnu.";
}

}  // namespace MacTools
