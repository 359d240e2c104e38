/*
 * Rates the launch property lists of three folders. Each file passes through a series of early
 * exits for the cases where no program can be judged, then through three steps that set the risk
 * from the signer or kind of file, raise it for a hidden or temporary place, and raise it for a
 * bare interpreter. Signer names come from the signature code of the trust rating. The scan is
 * serial and sorts the finished records by risk.
 */
#include "apps/Protection.hpp"

#include "apps/AppTrust.hpp"
#include "engine/Files.hpp"
#include "platform/ContentRead.hpp"
#include "platform/Launchctl.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

std::string_view riskName(LaunchItem::Risk risk) {
  switch (risk) {
    case LaunchItem::Risk::ok: return "ok";
    case LaunchItem::Risk::unknown: return "unknown";
    case LaunchItem::Risk::suspicious: return "suspicious";
  }
  return "unknown";
}

std::optional<LaunchItem::Risk> riskFromRaw(int raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<LaunchItem::Risk>(raw);
}

namespace ProtectionScanner {

namespace {

using Risk = LaunchItem::Risk;

// substr clips at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The first two bytes are "#!". Opened without blocking and read only when
// it is a regular file, so a FIFO or a device there never holds the scan.
bool isScript(const std::string& path) {
  const int fd = platform::openContents(path.c_str(), O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char head[2] = {0, 0};
  ssize_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // A signal can interrupt the read before any byte arrives, so that case is tried again; other
    // errors leave a negative count and the answer is false.
    do {
      got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  return got == 2 && head[0] == '#' && head[1] == '!';
}

// A program that is no regular file (a FIFO, a device, a folder) has no signer.
std::optional<std::string> signerOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Folders pass this test as regular files do, so for them the signature lookup decides.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
  return Signature::teamName(path);
}

// Compared with the whole path, case included. A signature on one of these vouches for the
// interpreter and tells nothing about the script it is given.
constexpr std::array<std::string_view, 6> kInterpreters = {
    "/bin/sh", "/bin/bash", "/bin/zsh", "/usr/bin/python3", "/usr/bin/osascript", "/usr/bin/curl"};

}  // namespace

std::vector<std::string> folders() {
  return {platform::join(Files::home(), "Library/LaunchAgents"), platform::systemPath("/Library/LaunchAgents"),
          platform::systemPath("/Library/LaunchDaemons")};
}

// The order of the exits matters, since each later step relies on the earlier ones: a program is
// named, it exists, and it can be read. Every exit returns a record with its risk and reasons
// filled in.
LaunchItem inspect(const std::string& plist) {
  LaunchItem item;
  item.id = platform::randomUuid();
  item.plist = plist;
  const platform::launchctl::Agent agent = platform::launchctl::readAnyAgent(plist);
  item.label = !agent.label.empty() ? agent.label : std::string(platform::deletingPathExtension(platform::lastComponent(plist)));

  if (startsWith(item.label, "com.tovarek.pellor") || startsWith(item.label, "com.tovarek.zelvanclean")) {
    item.program = "Zelvan Clean";
    item.signer = "Zelvan Clean (toi)";
    item.risk = Risk::ok;
    item.reasons = {"Nettoyage automatique de Zelvan Clean, activé par toi."};
    return item;
  }

  // An explicit program wins over the arguments; the first argument serves only when there is
  // none.
  if (agent.hasProgram)
    item.program = agent.program;
  else if (!agent.programArguments.empty())
    item.program = agent.programArguments.front();
  if (!item.program) {
    item.risk = Risk::unknown;
    item.reasons = {"Aucun programme indiqué : ce fichier ne lance rien."};
    return item;
  }

  // The place where the program sits, as the system sees it, and where it
  // lies on disk (under the system root for an absolute system path).
  const std::string path = Files::expandTilde(*item.program);
  const bool inHome = platform::isInside(path, Files::home());
  const std::string onDisk = path.empty() || path[0] != '/' || inHome ? path : platform::systemPath(path);

  struct stat st {};
  // stat follows links, so a link whose target is gone counts as a missing program.
  if (onDisk.empty() || ::stat(onDisk.c_str(), &st) != 0) {
    item.risk = Risk::unknown;
    item.reasons = {"Le programme lancé n'existe plus (reste d'une appli supprimée)."};
    return item;
  }
  // This has to come before the signer lookup: an unreadable file could yield no signer and end up
  // suspicious instead of unknown.
  if (::access(onDisk.c_str(), R_OK) != 0) {
    item.risk = Risk::unknown;
    item.reasons = {"Fichier protégé par macOS : signature non vérifiable."};
    return item;
  }

  item.signer = signerOf(onDisk);
  const bool script = isScript(onDisk);
  // Lowered for the folder prefixes, so "/TMP/x" is caught like "/tmp/x"; the interpreter test
  // below uses the path as written.
  const std::string lower = platform::text::lower(path);

  // The first match decides, so a signed script is ok, and an unsigned script under
  // "/opt/homebrew/" gets the script reason, not the Homebrew one.
  if (item.signer) {
    item.risk = Risk::ok;
  } else if (script) {
    item.risk = Risk::unknown;
    item.reasons.push_back("Script : il ne peut pas être signé, vérifie que tu l'as installé toi-même.");
  } else if (startsWith(lower, "/opt/homebrew/") || startsWith(lower, "/usr/local/cellar/") ||
             startsWith(lower, "/usr/local/opt/")) {
    item.risk = Risk::unknown;
    item.reasons.push_back("Installé par Homebrew, sans signature de développeur.");
  } else {
    item.risk = Risk::suspicious;
    item.reasons.push_back("Programme non signé par un développeur identifié.");
  }

  // The place outranks the signature: a signed program at "/tmp/x" goes from ok to suspicious. The
  // "/." search finds a hidden folder at any depth, as in "/Users/me/.tool/run".
  if (startsWith(lower, "/tmp") || startsWith(lower, "/private/tmp") || lower.find("/.") != std::string::npos ||
      startsWith(lower, "/users/shared")) {
    item.reasons.push_back("Programme rangé dans un dossier caché ou temporaire.");
    item.risk = Risk::suspicious;
  }

  if (std::find(kInterpreters.begin(), kInterpreters.end(), path) != kInterpreters.end()) {
    item.reasons.push_back("Lance un script, à vérifier.");
    // Only ok is changed, so a suspicious rating from the steps above is never lowered. A signed
    // "/bin/sh" ends as unknown.
    if (item.risk == Risk::ok) item.risk = Risk::unknown;
  }
  return item;
}

std::vector<LaunchItem> scan(const platform::Cancel& cancel) {
  std::vector<LaunchItem> items;
  for (const std::string& folder : folders()) {
    for (const auto& entry : platform::listFolder(folder)) {
      if (cancel.cancelled()) return {};
      if (platform::pathExtension(entry.name) == "plist") items.push_back(inspect(entry.path));
    }
  }
  // The operands are swapped to put the highest risk first. Equal risks keep the order of
  // folders(), then that of the listing.
  std::stable_sort(items.begin(), items.end(),
                   [](const LaunchItem& a, const LaunchItem& b) { return b.risk < a.risk; });
  return items;
}

}  // namespace ProtectionScanner
