/*
 * Rates application bundles by running each through a chain of tests in which the first match
 * decides: the adware table, the presence of a signature, its basic validity, then the requirement
 * table. A scan runs that chain concurrently, one result slot per bundle, and sorts once all tasks
 * are done. The two tables are constant, so the tasks share no changing state. Reading a signer's
 * name is a separate service, which the launch item rating uses as well.
 */
#include "apps/AppTrust.hpp"

#include "engine/Files.hpp"
#include "platform/Bundle.hpp"
#include "platform/CodeSignature.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace cs = platform::codesign;
using Level = AppTrust::Level;

std::string_view levelName(Level level) {
  switch (level) {
    case Level::adware: return "adware";
    case Level::unsigned_: return "unsigned";
    case Level::local: return "local";
    case Level::signed_: return "signed";
    case Level::apple: return "apple";
  }
  return "unsigned";
}

// The range test comes before the cast and mirrors the enumerators 0 to 4, so a new level needs a
// new upper bound.
std::optional<Level> levelFromRaw(int raw) {
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<Level>(raw);
}

namespace AppTrustScanner {

// Each entry serves twice in check: as a prefix of the identifier and as a fragment anywhere in
// the name. Both are lowered before comparing, so an entry with a capital would never match. A
// short entry here would catch many unrelated names.
const std::array<std::string_view, 30> adware = {
    "com.mackeeper",  "com.zeobit",       "com.advancedmaccleaner", "com.macautofixer",
    "com.genieo",     "com.searchbaron",  "com.searchmine",         "com.mughthesec",
    "com.pcvark",     "com.techyutils",   "com.mycouponsmart",      "com.installmac",
    "com.spigot",     "com.conduit",      "com.vsearch",            "com.crossrider",
    "com.bundlore",   "com.adload",       "mackeeper",              "advanced mac cleaner",
    "mac auto fixer", "mac tonic",        "mac mechanic",           "macoptimizer",
    "smart mac booster", "genieo",        "searchbaron",            "safe finder",
    "mac cleanup pro", "mac speedup pro",
};

// The first satisfied row wins, so the order matters: "anchor apple generic" is broad enough to
// accept App Store and notarized applications too, and placed earlier it would lower them to
// signed_.
const std::array<Requirement, 4> reqs = {{
    {"anchor apple", Level::apple, "Appli d'Apple."},
    {"anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.9] exists", Level::apple,
     "Installée depuis l'App Store."},
    {"notarized", Level::apple, "Développeur identifié, vérifiée par Apple."},
    {"anchor apple generic", Level::signed_, "Développeur identifié, mais pas vérifiée par Apple."},
}};

AppTrust check(const std::string& url) {
  AppTrust trust;
  trust.url = url;
  const auto bundle = platform::openBundle(url);
  // A missing bundle or identifier gives "", which no table entry is a prefix of; the name test
  // still works, since the name falls back to the file name.
  const std::string identifier = platform::text::lower(bundle ? bundle->string("CFBundleIdentifier").value_or("") : "");
  const auto bundleName = bundle ? bundle->string("CFBundleName") : std::nullopt;
  trust.name = bundleName ? *bundleName : std::string(platform::deletingPathExtension(platform::lastComponent(url)));
  const std::string name = platform::text::lower(trust.name);

  // Tested before any signature, so a listed application is rated adware even when it is validly
  // signed.
  for (std::string_view entry : adware) {
    if (identifier.rfind(entry, 0) == 0 || name.find(entry) != std::string::npos) {
      trust.level = Level::adware;
      trust.detail = "Connu pour afficher des publicités ou faire peur pour vendre. À désinstaller.";
      return trust;
    }
  }
  if (!cs::staticCodeExists(url)) {
    trust.level = Level::unsigned_;
    trust.detail = "Aucune signature : on ne sait pas qui l'a faite.";
    return trust;
  }
  // Validity is settled without a requirement first, so a failure in the table below means an
  // unmet requirement rather than a damaged signature.
  if (cs::checkValidity(url, cs::Validation::basic) != cs::Check::ok) {
    trust.level = Level::unsigned_;
    trust.detail = "Signature absente ou abîmée.";
    return trust;
  }
  for (const Requirement& row : reqs) {
    // A requirement the system cannot compile is skipped, and the later rows still get their
    // chance.
    if (!cs::requirementCompiles(row.text)) continue;
    if (cs::checkValidity(url, cs::Validation::basic, row.text) == cs::Check::ok) {
      trust.level = row.level;
      trust.detail = std::string(row.detail);
      return trust;
    }
  }
  trust.level = Level::local;
  trust.detail = "Signée sur ce Mac (compilée par toi ou un outil), pas par un développeur identifié.";
  return trust;
}

std::vector<AppTrust> scan(const platform::Cancel& cancel) {
  const std::vector<std::string> bundles = platform::applicationBundles();
  // A slot stays empty when its task saw the cancel before starting.
  std::vector<std::optional<AppTrust>> slots(bundles.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bundles.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        if (!cancel.cancelled()) slots[i] = check(bundles[i]);
                      }
                    });
  if (cancel.cancelled()) return {};
  std::vector<AppTrust> out;
  for (auto& slot : slots)
    if (slot) out.push_back(std::move(*slot));
  // Levels sort by number, so adware (0) leads and apple (4) ends. Names compare by bytes: "Zed"
  // comes before "abc".
  std::stable_sort(out.begin(), out.end(), [](const AppTrust& a, const AppTrust& b) {
    if (a.level != b.level) return static_cast<int>(a.level) < static_cast<int>(b.level);
    return a.name < b.name;
  });
  return out;
}

}  // namespace AppTrustScanner

namespace Signature {

// Empty strings count as absent, so a caller that gets a value has text to show.
std::optional<std::string> teamName(const std::string& url) {
  const auto info = cs::signingInformation(url);
  if (!info) return std::nullopt;
  if (!info->commonName.empty()) return info->commonName;
  if (!info->team.empty()) return info->team;
  return std::nullopt;
}

}  // namespace Signature
