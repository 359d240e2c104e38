/*
 * Runs a set of rules over the processes, health figures, disk state and usage habits, and gathers
 * what they find into one report. Each rule appends to a shared list of advice, and the two about
 * startup also fill a list of items to keep, with the reason. The advice is then ranked by impact
 * and stripped of recent dismissals inside a locked update of the advisor memory, which records
 * the current disk and swap figures in the same step. The trend and summary are made from what is
 * left, and the outcome is journaled last.
 */
#include "assistant/Advisor.hpp"

#include "assistant/AdvisorMemory.hpp"
#include "assistant/AppUsage.hpp"
#include "assistant/UsageProfile.hpp"
#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Autostart.hpp"
#include "platform/Counts.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Uuid.hpp"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace {

using monitor::ProcInfo;

// The memory, processor and uptime limits have to be exceeded, so a value equal to one does not
// trigger its rule; kUnopenedDays is already met at 121. Memory is in decimal bytes, and 100 % of
// processor is one core.
constexpr std::uint64_t kHeavyLoginMemory = 500'000'000;
constexpr double kHeavyLoginCpu = 20.0;
constexpr std::uint64_t kHeavyServerMemory = 200'000'000;
constexpr std::uint64_t kSwapThreshold = 2'000'000'000;
constexpr std::uint64_t kQuitMemory = 300'000'000;
constexpr double kHotCpu = 70.0;
// Seven days of 86,400 seconds.
constexpr double kLongUptime = 604'800.0;
constexpr std::int64_t kUnopenedDays = 121;
// Thirty days of 86,400 seconds.
constexpr auto kDismissalLasts = std::chrono::seconds(2'592'000);

std::string bytes(std::int64_t n) { return Files::byteFormatter(n); }
std::string bytes(std::uint64_t n) {
  // Clamped before the cast, since a count above INT64_MAX would turn negative.
  return Files::byteFormatter(static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX)));
}

Advice makeAdvice(std::string title, std::string reason, Advice::Impact impact, Advice::Action action,
                  std::string label) {
  return Advice{platform::newUuidString(), std::move(title), std::move(reason), impact, std::move(action),
                std::move(label)};
}

Kept makeKept(std::string name, std::string why) {
  return Kept{platform::newUuidString(), std::move(name), std::move(why)};
}

bool contains(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [text](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

using Advisor::Self;

// For texts that go into JSON: nlohmann's default dump throws on invalid UTF-8, and names of
// applications and processes can hold any bytes.
std::string repaired(const std::string& s) { return ToolActions::toValidUtf8(s); }

// A name as the advice's texts carry it: its controls made visible, cut to
// the length a report shows.
std::string named(const std::string& s) { return platform::text::shownText(s); }

// Gives each login item exactly one outcome, advice or kept, from the first branch that fits. The
// order matters: a missing program is settled before its usage is looked at, and disuse comes
// before weight, so a heavy item that is also unused is reported as unused, with a higher impact.
void loginItemRules(const std::vector<ProcInfo>& processes, std::vector<Advice>& advice,
                    std::vector<Kept>& kept) {
  for (const LoginApp& item : LoginItems::list()) {
    const std::string name = named(item.name);
    const bool present = platform::autostart::programExists(item.path);
    // A missing program has no usage to read; the empty record only fills the variable, as the
    // first branch below takes that case.
    const AppUsage usage = present ? AppUsage::of(platform::systemPath(item.path)) : AppUsage{};
    const ProcInfo* process = nullptr;
    for (const ProcInfo& p : processes) {
      if (p.app && !p.app->bundlePath.empty() &&
          platform::logicalSystemPath(p.app->bundlePath) == item.path) {
        process = &p;
        break;
      }
    }
    // An item that is not running is never heavy, which is also why the heavy branch below can
    // read process without a null check.
    const bool heavy = process != nullptr && (process->memory > kHeavyLoginMemory || process->cpu > kHeavyLoginCpu);
    const std::optional<std::int64_t> days = usage.daysSinceUse();
    if (!present) {
      advice.push_back(makeAdvice("Retirer « " + name + " » de l'ouverture", "L'appli n'existe plus sur ton Mac.",
                                  Advice::Impact::low, item, "Retirer"));
    } else if (usage.menuBarOnly && !heavy) {
      // A menu bar utility is not judged by the days since its last use, since it serves by
      // running. A heavy one skips this branch and the next and ends in the one about weight.
      kept.push_back(makeKept(name, "Petit utilitaire de barre des menus, il doit tourner pour servir."));
    } else if (days && !usage.menuBarOnly && *days >= 15) {
      // With 20 days unused, an item at 600 MB gets high and one at 100 MB and 5 % processor gets
      // medium. Opened 3 days ago, the first would get the medium advice about weight instead.
      advice.push_back(makeAdvice(
          "Ne plus ouvrir « " + name + " » au démarrage",
          "Tu ne l'as pas ouverte toi-même depuis " + std::to_string(*days) +
              " jours. Elle reste installée, tu la lances quand tu veux.",
          heavy ? Advice::Impact::high : Advice::Impact::medium, item, "Retirer de l'ouverture"));
    } else if (heavy) {
      advice.push_back(makeAdvice("« " + name + " » pèse lourd au démarrage",
                                  "Elle utilise " + bytes(process->memory) +
                                      " de mémoire en continu. Garde-la si tu t'en sers chaque jour.",
                                  Advice::Impact::medium, item, "Retirer de l'ouverture"));
    } else {
      kept.push_back(makeKept(name, "Tu l'utilises régulièrement."));
    }
  }
}

// Sorts each enabled launch agent by its program and then by words in its label. Nothing found
// here depends on the agent running; a matching process only raises the impact of a server.
void agentRules(const std::vector<ProcInfo>& processes, bool developer, std::vector<Advice>& advice,
                std::vector<Kept>& kept) {
  for (const monitor::StartupItem& agent : monitor::StartupItems::list()) {
    if (!agent.enabled) continue;
    const std::string display = named(agent.displayName());
    const std::string programName = platform::lastComponent(agent.program);
    const ProcInfo* process = nullptr;
    for (const ProcInfo& p : processes) {
      // Matched by name alone, the last component of the program's path, and the first process
      // with that name is taken.
      if (p.name == programName) {
        process = &p;
        break;
      }
    }
    const std::string label = platform::text::lower(agent.label);
    // Only an absolute path can be checked on disk; an agent with an empty or relative program
    // goes on to the label tests.
    if (!agent.program.empty() && agent.program.front() == '/' &&
        !platform::fileops::exists(platform::systemPath(agent.program))) {
      advice.push_back(makeAdvice("Désactiver « " + display + " »", "Le programme qu'il lance n'existe plus.",
                                  Advice::Impact::low, agent, "Désactiver"));
    } else if (contains(label, {"mysql", "postgres", "redis", "mongo", "bridge"})) {
      // Tested before the updater words, so a label holding both "redis" and "update" is treated
      // as a server. The words are matched anywhere in the lowercased label.
      advice.push_back(makeAdvice(
          "« " + display + " » tourne en permanence",
          developer ? "Serveur de développement lancé à chaque démarrage. Si tu ne codes pas tous les jours, "
                      "désactive-le et lance-le quand tu en as besoin."
                    : "Serveur de développement lancé à chaque démarrage, inutile si tu ne développes pas.",
          process != nullptr && process->memory > kHeavyServerMemory ? Advice::Impact::high
                                                                     : Advice::Impact::medium,
          agent, "Désactiver"));
    } else if (contains(label, {"updater", "update", "keystone"})) {
      kept.push_back(makeKept(display, "Mises à jour de sécurité : on le laisse."));
    } else {
      kept.push_back(makeKept(display, "Service d'une appli que tu as installée."));
    }
  }
}

// Cuts "Foo Helper (Renderer)" down to "Foo", so that memoryRule spares the helpers of a favourite
// application as well as its main process.
std::string baseName(const std::string& name) {
  const std::size_t helper = name.find(" Helper");
  return helper == std::string::npos ? name : name.substr(0, helper);
}

// Proposes at most one application to quit, the largest by memory that is neither a favourite nor
// this program. Either heavy swap use or a pressure of 2 or more is enough to start the search.
void memoryRule(const std::vector<ProcInfo>& processes, const monitor::MacHealth& health,
                const std::vector<std::string>& favorites, const Self& self, std::vector<Advice>& advice) {
  if (!(health.swapUsed > kSwapThreshold || health.pressure >= 2)) return;
  std::set<std::string> favourite;
  // Both sides are lowercased, so a favourite matches whatever the case of the process name.
  for (const std::string& f : favorites) favourite.insert(platform::text::lower(f));
  const ProcInfo* top = nullptr;
  for (const ProcInfo& p : processes) {
    if (!p.app || self.owns(p)) continue;
    if (favourite.count(platform::text::lower(baseName(p.name))) != 0) continue;
    if (top == nullptr || p.memory > top->memory) top = &p;
  }
  if (top == nullptr || top->memory <= kQuitMemory) return;
  const std::string name = named(top->name);
  // The action holds a copy of the whole process record, so the advice does not depend on the
  // caller's list once analyze returns.
  advice.push_back(makeAdvice("Fermer « " + name + " » pour libérer la mémoire",
                              "Ton Mac écrit " + bytes(health.swapUsed) +
                                  " sur le disque faute de mémoire. Cette appli en occupe " + bytes(top->memory) +
                                  " et ne fait pas partie de celles que tu utilises le plus.",
                              Advice::Impact::high, *top, "Quitter"));
}

// Picks the busiest process among those belonging to the user, leaving out system ones and this
// program. On equal figures the first in the list wins.
void processorRule(const std::vector<ProcInfo>& processes, const Self& self, std::vector<Advice>& advice) {
  const ProcInfo* hot = nullptr;
  for (const ProcInfo& p : processes) {
    if (!(p.cpu > kHotCpu) || !p.mine || p.system || self.owns(p)) continue;
    if (hot == nullptr || p.cpu > hot->cpu) hot = &p;
  }
  if (hot == nullptr) return;
  // The cast drops the fraction, so 87.9 is shown as 87.
  advice.push_back(makeAdvice("« " + named(hot->name) + " » fait chauffer le processeur",
                              "Il utilise " + std::to_string(static_cast<long long>(hot->cpu)) +
                                  " % d'un cœur en ce moment. Si ce n'est pas voulu (compilation, export…), arrête-le.",
                              Advice::Impact::medium, *hot, "Arrêter"));
}

// Makes one piece of advice for all the long unopened applications together. An application with
// no known last use is not counted.
void unopenedRule(const std::vector<AppUsage>& usage, std::vector<Advice>& advice) {
  std::vector<std::string> names;
  for (const AppUsage& app : usage) {
    const std::optional<std::int64_t> days = app.daysSinceUse();
    if (days && *days >= kUnopenedDays) names.push_back(named(app.name));
  }
  if (names.empty()) return;
  std::string reason;
  // At most five names are written, and the ellipsis appears from the sixth: seven applications
  // give five names and "…", while the title counts all seven.
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) reason += (i > 0 ? ", " : "") + names[i];
  if (names.size() >= 6) reason += "…";
  reason += names.size() == 1 ? ". À toi de voir si tu la gardes." : ". À toi de voir si tu les gardes.";
  advice.push_back(makeAdvice(platform::text::counted(names.size(), "appli pas ouverte depuis 4 mois",
                                                      "applis pas ouvertes depuis 4 mois"),
                              reason,
                              Advice::Impact::low, Section::apps, "Voir les applis"));
}

nlohmann::json textList(const std::vector<std::string>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& s : items) list.push_back(repaired(s));
  return list;
}

}  // namespace

namespace Advisor {

Self Self::current() { return Self{static_cast<std::int32_t>(::getpid()), platform::standardize(platform::mainBundlePath())}; }

// Other processes of the same bundle count as the program too, not just its own pid. Without a
// bundle, only the pid is compared.
bool Self::owns(const ProcInfo& p) const {
  if (p.id == pid) return true;
  return !bundle.empty() && p.app && platform::standardize(p.app->bundlePath) == bundle;
}

AdvisorReport analyze(const std::vector<monitor::ProcInfo>& processes, const monitor::MacHealth& health,
                      const monitor::SystemSnapshot& snapshot, std::int64_t junkSafe, bool includeLoginItems) {
  return analyze(processes, health, snapshot, junkSafe, includeLoginItems, Self::current());
}

AdvisorReport analyze(const std::vector<monitor::ProcInfo>& processes, const monitor::MacHealth& health,
                      const monitor::SystemSnapshot& snapshot, std::int64_t junkSafe, bool includeLoginItems,
                      const Self& self) {
  const Habits habits = UsageProfile::read();
  std::vector<Advice> advice;
  std::vector<Kept> kept;

  // The order of these calls shows in the report: the sort below is stable, so advice of equal
  // impact stays in the order in which the rules added it.
  if (includeLoginItems) loginItemRules(processes, advice, kept);
  const bool developer =
      std::find(habits.profile.begin(), habits.profile.end(), "Développeur") != habits.profile.end();
  agentRules(processes, developer, advice, kept);
  memoryRule(processes, health, habits.favorites, self, advice);
  processorRule(processes, self, advice);

  // An uptime of 734,400 seconds is 8.5 days and is shown as 8. The limit keeps the number at 7 or
  // more, so the plural in the text holds.
  if (health.uptime > kLongUptime) {
    const auto days = static_cast<long long>(health.uptime / 86'400.0);
    advice.push_back(makeAdvice("Redémarrer ton Mac",
                                "Il tourne depuis " + std::to_string(days) +
                                    " jours : un redémarrage vide la mémoire et les fichiers temporaires.",
                                Advice::Impact::medium, Advice::Restart{}, "Redémarrer…"));
  }
  // The test on the total avoids a division by zero when the disk figures are absent. With 60 GB
  // free of 500 the ratio is 0.12 and the advice is given; exactly 0.15 gives none.
  if (snapshot.diskTotal > 0 &&
      static_cast<double>(snapshot.diskFree) / static_cast<double>(snapshot.diskTotal) < 0.15) {
    std::string reason = "Il ne reste que " + bytes(snapshot.diskFree) + " : sous 15 %, macOS ralentit. ";
    if (junkSafe > 0) reason += bytes(junkSafe) + " sont récupérables sans risque.";
    advice.push_back(makeAdvice("Libérer de l'espace disque", reason, Advice::Impact::high, Section::cleanup,
                                "Ouvrir Nettoyage"));
  }
  unopenedRule(habits.usage, advice);

  std::stable_sort(advice.begin(), advice.end(),
                   [](const Advice& a, const Advice& b) { return a.impact > b.impact; });

  // Dropping dismissed advice and recording the snapshot happen in one locked
  // load, change and save, so a dismissal or a question saved meanwhile by
  // another writer is never lost.
  const AdvisorMemory memory = AdvisorMemory::update([&](AdvisorMemory& m) {
    const auto now = std::chrono::system_clock::now();
    // The title is the key of a dismissal, so rewording one brings back advice the user had
    // dismissed. A dismissal 29 days old still hides its advice, and one of 30 days no longer
    // does.
    std::erase_if(advice, [&](const Advice& a) {
      auto it = m.dismissed.find(a.title);
      return it != m.dismissed.end() && now - it->second < kDismissalLasts;
    });
    m.record(snapshot.diskFree, health.swapUsed);
  });

  const std::int64_t totalCleaned = platform::defaults::getInt("totalFreed").value_or(0);
  AdvisorReport report;
  report.advice = std::move(advice);
  report.kept = std::move(kept);
  report.profile = habits.profile;
  report.favorites = habits.favorites;
  report.trend = memory.trend(totalCleaned);
  // Made last, because it reads the report: the advice must already be filtered, and the other
  // fields filled.
  report.summary = fallbackSummary(report);

  std::vector<std::string> titles, keptNames;
  for (const Advice& a : report.advice) titles.push_back(a.title);
  for (const Kept& k : report.kept) keptNames.push_back(k.name);
  // Journaled after the filter, so dismissed advice is absent from the entry.
  Journal::log("advisor", {{"advice", textList(titles)},
                           {"kept", textList(keptNames)},
                           {"profile", textList(report.profile)},
                           {"favorites", textList(report.favorites)}});
  return report;
}

}  // namespace Advisor

std::string_view Advice::label(Impact impact) {
  switch (impact) {
    case Impact::low: return "Petit gain";
    case Impact::medium: return "Gain moyen";
    case Impact::high: return "Gain élevé";
  }
  return "";
}

std::optional<Advice::Impact> Advice::impactOf(int raw) {
  // Checked before the cast, since the enumerators run from 1 to 3 without a gap: 0 and 4 give
  // nothing, 2 gives medium.
  if (raw < 1 || raw > 3) return std::nullopt;
  return static_cast<Impact>(raw);
}
