/*
 * Measures what Homebrew and the simulator tool could free and later carries out the chosen
 * cleanup. A scan starts both tools in listing mode, parses their text and keeps each result, with
 * its complete command line, in a registry shared by the whole process. Performing takes the id
 * out of an address, copies the registered entry and runs the stored command, so a scan must have
 * registered the id earlier in the same process. Program output is made valid UTF-8 before it is
 * parsed, judged or journaled.
 */
#include "engine/ToolActions.hpp"

#include "engine/Journal.hpp"
#include "platform/Paths.hpp"
#include "platform/Process.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ToolActions {

namespace {

// The registry of every action a scan of this process has found. Entries are
// inserted or replaced, never removed. `lock` is held only to copy or store.
std::mutex& lock() {
  // A function-local static is built at first use, and the language makes that step thread-safe,
  // so no start-up order matters.
  static std::mutex m;
  return m;
}
std::map<std::string, ToolAction>& registry() {
  // Callers hold lock() for as long as they touch the map or an iterator into it.
  static std::map<std::string, ToolAction> r;
  return r;
}

constexpr std::int64_t kBrewMinimum = 20 * 1024 * 1024;  // listed only above 20 MiB
constexpr std::size_t kJournalOutputChars = 400;

// The executable itself is given by path, so this PATH serves the programs that the child looks up
// by name.
std::vector<std::string> childEnvironment() {
  auto env = platform::withVariable(platform::currentEnvironment(), "HOMEBREW_NO_AUTO_UPDATE", "1");
  return platform::withVariable(std::move(env), "PATH", kChildPath);
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a program passes. The regular-file test is needed because
  // directories usually carry execute permission too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberChar(char c) { return isDigit(c) || c == '.' || c == ','; }
// Written by hand rather than with <cctype>, whose functions depend on the locale and are
// undefined for negative char values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The number of Homebrew's size phrase ("434.6", "1,234.5", "1,5"); nothing
// when unreadable. With both separators the last one is the decimal mark;
// a lone comma is a decimal comma unless exactly three digits follow it
// (a thousands separator, as in "1,234").
std::optional<double> readNumber(std::string_view num) {
  auto lastDot = num.rfind('.');
  auto lastComma = num.rfind(',');
  char decimal = '.';
  if (lastComma != std::string_view::npos) {
    if (lastDot != std::string_view::npos) {
      // "1,234.5" has its dot last and reads as 1234.5; "1.234,5" has its comma last and gives the
      // same value.
      decimal = lastComma > lastDot ? ',' : '.';
    } else {
      // Several commas can only be thousands separators: "1,234,567" becomes 1234567, while "1,5"
      // becomes 1.5.
      bool single = num.find(',') == lastComma;
      decimal = single && num.size() - lastComma - 1 != 3 ? ',' : '.';
    }
  }
  // Only digits and the decimal mark are copied, the mark as a dot because from_chars accepts no
  // other.
  std::string clean;
  for (char c : num) {
    if (isDigit(c)) {
      clean += c;
    } else if (c == decimal) {
      clean += '.';
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // The whole text must be consumed: "1.2.3" stops after "1.2" and counts as unreadable, as does
  // text without digits.
  if (ec != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
  return value;
}

struct Runtime {
  std::string key, platform, version;
  std::int64_t size = 0;
};

std::int64_t sizeOf(const nlohmann::ordered_json& v) {
  // The library reports unsigned values as integers too, so they are taken first; one above
  // INT64_MAX becomes 0 instead of wrapping to a negative size.
  if (v.is_number_integer() && v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The bound is 2^63, which a double holds exactly while INT64_MAX is not representable.
    // Converting a value outside the range would be undefined.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d <= -9.2233720368547758e18) return 0;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

// "com.apple.CoreSimulator.SimRuntime.iOS-17-2" gives "iOS".
std::string platformOf(const std::string& runtimeIdentifier) {
  auto dot = runtimeIdentifier.rfind('.');
  std::string last = dot == std::string::npos ? runtimeIdentifier : runtimeIdentifier.substr(dot + 1);
  return last.substr(0, last.find('-'));
}

std::vector<Runtime> runtimesFrom(const std::string& text) {
  std::vector<Runtime> out;
  // The last argument turns exceptions off, so malformed text comes back as a discarded value. The
  // ordered type keeps the document's order, which later settles ties.
  auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (const auto& [key, entry] : doc.items()) {
    // One entry that is not an object rejects the whole document, whereas an object with missing
    // fields is merely skipped below.
    if (!entry.is_object()) return {};
  }
  for (const auto& [key, entry] : doc.items()) {
    auto id = entry.find("runtimeIdentifier");
    auto version = entry.find("version");
    auto deletable = entry.find("deletable");
    if (id == entry.end() || !id->is_string()) continue;
    if (version == entry.end() || !version->is_string()) continue;
    // Only an explicit true counts. Other runtimes are neither offered nor considered when the
    // newest of a platform is chosen.
    if (deletable == entry.end() || !deletable->is_boolean() || !deletable->get<bool>()) continue;
    Runtime r;
    r.key = key;
    r.platform = platformOf(id->get<std::string>());
    r.version = version->get<std::string>();
    auto size = entry.find("sizeBytes");
    if (size != entry.end()) r.size = sizeOf(*size);
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<ToolAction> brewAction(const platform::Cancel& cancel) {
  if (cancel.cancelled()) return std::nullopt;
  std::optional<std::string> found = brewPath();
  if (!found) return std::nullopt;
  const std::string& brew = *found;
  auto text = run(brew, {"cleanup", "-n"}, false, kScanTimeout, cancel);
  if (!text) return std::nullopt;
  auto size = parseBrewSize(*text);
  // The limit is 20,971,520 bytes and the tool's units are decimal, so "20.5MB" is left out and
  // "21MB" is listed. An unreadable number arrives as 0 and drops out here too.
  if (!size || *size <= kBrewMinimum) return std::nullopt;
  return ToolAction{"brew-cleanup", "Anciennes versions Homebrew", *size, true, brew, {"cleanup", "--prune=all"}};
}

std::vector<ToolAction> simulatorActions(const platform::Cancel& cancel) {
  std::vector<ToolAction> out;
  if (cancel.cancelled()) return out;
  std::string xcrun = platform::systemPath("/usr/bin/xcrun");
  auto text = run(xcrun, {"simctl", "runtime", "list", "-j"}, false, kScanTimeout, cancel);
  if (!text) return out;
  std::vector<Runtime> runtimes = runtimesFrom(*text);

  // The newest runtime of each platform stays; ties keep the first met.
  std::map<std::string, std::size_t> newest;
  // First pass: remember the index of the highest version per platform. With iOS 17.2 and 17.10,
  // the index of 17.10 remains and the second pass offers only 17.2.
  for (std::size_t i = 0; i < runtimes.size(); ++i) {
    auto it = newest.find(runtimes[i].platform);
    if (it == newest.end()) {
      newest.emplace(runtimes[i].platform, i);
    } else if (compareNumeric(runtimes[i].version, runtimes[it->second].version) > 0) {
      it->second = i;
    }
  }
  for (std::size_t i = 0; i < runtimes.size(); ++i) {
    const Runtime& r = runtimes[i];
    // The first pass entered every platform, so this lookup never inserts. A platform with a
    // single runtime offers nothing.
    if (newest[r.platform] == i) continue;
    out.push_back(ToolAction{"sim-" + r.key, "Simulateur " + r.platform + " " + r.version + " (ancienne version)",
                             r.size, false, xcrun, {"simctl", "runtime", "delete", r.key}});
  }
  return out;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Why a command that printed no "error" still failed, in French.
std::string failureNote(const std::string& executable, const platform::ProcessResult& pr) {
  if (!pr.started) return "Impossible de lancer « " + platform::logicalSystemPath(executable) + " ».";
  // Tested before the signal, since a command killed for its time-out would otherwise be reported
  // as merely interrupted.
  if (pr.timedOut) return "La commande a été arrêtée : délai dépassé.";
  if (pr.exited && pr.exitStatus != 0) {
    return "La commande s'est terminée avec le code " + std::to_string(pr.exitStatus) + ".";
  }
  if (!pr.exited && pr.termSignal != 0) {
    return "La commande a été interrompue (signal " + std::to_string(pr.termSignal) + ").";
  }
  if (!pr.exited) return "La fin de la commande n'a pas pu être observée.";
  return "";
}

}  // namespace

std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& arguments,
                               bool allowFailure, std::optional<std::chrono::milliseconds> timeout,
                               const platform::Cancel& cancel) {
  platform::ProcessResult pr = platform::runProcess(executable, arguments, childEnvironment(), timeout, cancel);
  // allowFailure does not cover these two cases: it accepts a bad ending, not a program that never
  // ran or was stopped for time.
  if (!pr.started || pr.timedOut) return std::nullopt;
  if (!pr.succeeded() && !allowFailure) return std::nullopt;
  return toValidUtf8(pr.output);
}

PerformResult runJudged(const std::string& executable, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout) {
  platform::ProcessResult pr = platform::runProcess(executable, arguments, childEnvironment(), timeout);
  std::string output = toValidUtf8(pr.output);
  // The verdict is fixed before the French note is appended, so the note's wording cannot affect
  // it. The match is on a substring, in any letter case.
  bool ok = pr.succeeded() && asciiLower(output).find("error") == std::string::npos;
  if (std::string note = failureNote(executable, pr); !note.empty()) {
    if (!output.empty() && output.back() != '\n') output += '\n';
    output += note;
  }
  return {ok, output};
}

std::optional<std::string> brewPath() {
  for (const char* candidate : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}) {
    std::string real = platform::systemPath(candidate);
    if (isExecutableFile(real)) return real;
  }
  return std::nullopt;
}

std::vector<ToolAction> scan(const platform::Cancel& cancel) {
  std::vector<ToolAction> actions;
  if (auto brew = brewAction(cancel)) actions.push_back(std::move(*brew));
  for (auto& a : simulatorActions(cancel)) actions.push_back(std::move(a));
  // Checked before anything is stored, so a cancelled scan leaves the entries of earlier scans as
  // they were.
  if (cancel.cancelled()) return {};
  {
    // Locked only after both tools have ended; holding it during the scan could block action() for
    // minutes.
    std::lock_guard<std::mutex> guard(lock());
    for (const auto& a : actions) registry()[a.id] = a;
  }
  return actions;
}

std::optional<ToolAction> action(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock());
  auto it = registry().find(id);
  if (it == registry().end()) return std::nullopt;
  // Returns a copy, which stays valid when another scan replaces the entry after the lock is
  // released.
  return it->second;
}

PerformResult perform(std::string_view url) {
  std::string host = urlHost(url);
  std::optional<ToolAction> a;
  if (!host.empty()) a = action(host);
  if (!a) return {false, "action inconnue"};

  // The lock is already free here, so a cleanup lasting up to an hour does not hold up scans or
  // lookups.
  auto [ok, output] = runJudged(a->executable, a->arguments, kPerformTimeout);
  // Failures are journaled as well as successes. The journal keeps the end of the output, where
  // runJudged puts its note, while the caller gets all of it.
  Journal::log("tool_action", {{"id", a->id},
                               {"title", a->title},
                               {"size", a->size},
                               {"ok", ok},
                               {"output", lastCharacters(output, kJournalOutputChars)}});
  return {ok, output};
}

std::optional<std::int64_t> parseBrewSize(std::string_view text) {
  constexpr std::string_view kPhrase = "approximately ";
  std::string_view number;
  char unit = 0;
  // Tries each occurrence of the phrase until one is followed by a number and a unit.
  // "approximately 434.6MB" yields "434.6" and 'M', about 434,600,000 bytes.
  for (std::size_t from = 0;;) {
    std::size_t pos = text.find(kPhrase, from);
    if (pos == std::string_view::npos) return std::nullopt;
    std::size_t i = pos + kPhrase.size();
    std::size_t start = i;
    while (i < text.size() && isNumberChar(text[i])) ++i;
    std::size_t end = i;
    while (i < text.size() && isSpace(text[i])) ++i;
    // The bound on i + 1 keeps the look at the 'B' inside the text when it ends right after the
    // unit letter.
    if (end > start && i + 1 < text.size() && (text[i] == 'K' || text[i] == 'M' || text[i] == 'G') &&
        text[i + 1] == 'B') {
      number = text.substr(start, end - start);
      unit = text[i];
      break;
    }
    from = pos + 1;
  }
  double value = readNumber(number).value_or(0.0);
  double multiplier = unit == 'G' ? 1e9 : unit == 'M' ? 1e6 : 1e3;
  double bytes = value * multiplier;
  // No minus sign is ever accepted in the number, so only the upper bound needs a test before the
  // cast.
  if (!std::isfinite(bytes) || bytes >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<std::int64_t>(bytes);
}

std::string urlHost(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return "";
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Removed before the port because user details may hold a colon: "u:p@host:80" becomes
  // "host:80", then "host".
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  rest = rest.substr(0, rest.find(':'));
  return std::string(rest);
}

std::string toValidUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    // C0 and C1 could only start overlong forms, so they fall to the last branch along with stray
    // continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      // With E0, and with F0 below, a lower second byte would encode a character that fits in a
      // shorter sequence.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = true;
    for (int k = 0; k < more; ++k, ++j) {
      if (j >= n) {
        valid = false;
        break;
      }
      auto c = static_cast<unsigned char>(bytes[j]);
      unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
      if (c < l || c > h) {
        valid = false;
        break;
      }
    }
    if (valid) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;  // one replacement for the longest valid prefix
    }
    // On failure j stands on the offending byte, which is then examined as a possible start: E2 82
    // 41 gives one replacement and then "A". Since j is at least i + 1, the loop always advances.
    i = j;
  }
  return out;
}

std::string lastCharacters(std::string_view text, std::size_t count) {
  std::size_t p = text.size();
  for (std::size_t taken = 0; p > 0 && taken < count; ++taken) {
    // Steps back one byte, then over continuation bytes (10xxxxxx) to the character's first byte,
    // so the cut never splits a character. Text shorter than the count comes back whole.
    --p;
    while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
  }
  return std::string(text.substr(p));
}

int compareNumeric(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      // Leading zeros are dropped but one digit stays, so "02" equals "2" and "00" equals "0".
      std::string_view da = a.substr(i, ei - i), db = b.substr(j, ej - j);
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      // Without leading zeros the longer run is the larger number: "10" beats "2". Nothing is
      // converted, so digit runs of any length compare without overflow.
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (int c = da.compare(db); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // When one text is a prefix of the other, the longer is greater: "17.2.1" comes after "17.2".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace ToolActions
