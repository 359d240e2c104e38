/*
 * Replaces the running bundle with the published release. `install` marks the state as installing,
 * makes a temporary folder and hands it to `installSteps`, which downloads, extracts, verifies,
 * copies and swaps in that order and stops at the first failure with a message. The running bundle
 * keeps its place until `swapIn`, after all checks have passed. Back in `install`, a failure is
 * journaled and published, while success ends in the termination callback.
 */
#include "apps/Updater.hpp"

#include "engine/Journal.hpp"
#include "platform/Archive.hpp"
#include "platform/Bundle.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "platform/Http.hpp"
#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"
#include "platform/Workspace.hpp"

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

constexpr const char* kNoLink = "Lien de téléchargement absent.";
constexpr const char* kRefused = "Téléchargement refusé par le site.";
constexpr const char* kNoApp = "Le fichier téléchargé ne contient pas l'appli.";
constexpr const char* kBadSignature = "La signature de la nouvelle version n'est pas valide.";
constexpr const char* kNotNewer = "La version téléchargée n'est pas plus récente que celle installée.";
constexpr const char* kBadVersion = "La version annoncée n'est pas valide.";

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // Each turn takes one lead byte and the continuation bytes after it, so a character is never
  // cut: two characters of "été" are three bytes.
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// The archive's extension, from the last component of the address's path.
std::string archiveExtension(std::string_view url) {
  // Query and fragment go first, since they may contain slashes or dots of their own.
  // "Clean.TGZ?v=2" gives ".tgz"; an unknown ending such as ".zip" falls back to ".tar.gz".
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  std::string name(path.substr(path.rfind('/') + 1));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* ext : {".tar.gz", ".tar.xz", ".tgz", ".txz", ".tar"}) {
    const std::string_view e = ext;
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return ext;
  }
  return ".tar.gz";
}

// The first top-level entry, by name, whose extension is exactly "app".
std::optional<std::string> firstApplication(const std::string& folder) {
  std::optional<std::string> first;
  // Keeps the smallest name, so the choice doesn't depend on the order in which the folder is
  // listed.
  for (const platform::DirEntry& entry : platform::listFolder(folder)) {
    if (platform::pathExtension(entry.name) != "app") continue;
    if (!first || entry.name < platform::lastComponent(*first)) first = entry.path;
  }
  return first;
}

// Puts `copy` in the place of `running`: one exchange where the file system
// knows it, else rename aside, rename in and roll back on failure. The old
// bundle is removed afterwards.
std::optional<std::string> swapIn(const std::string& copy, const std::string& running) {
  // The exchange is atomic: at no moment is the running path without a bundle. Afterwards `copy`
  // names the old one.
  if (::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, running.c_str(), RENAME_EXCHANGE) == 0) {
    (void)platform::fileops::removeItem(copy);  // now the old bundle
    return std::nullopt;
  }
  const int err = errno;
  // These three codes mean that the exchange isn't supported here, which calls for the fallback.
  // Other errors are returned with nothing moved.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return platform::describeErrno(err);
  // A sibling name keeps the rename inside one folder, and the fresh UUID avoids colliding with a
  // bundle left by an earlier attempt.
  const std::string aside = running + ".ancien-" + platform::newUuidString();
  if (::rename(running.c_str(), aside.c_str()) != 0) return platform::describeErrno(errno);
  if (::rename(copy.c_str(), running.c_str()) != 0) {
    // Saved first, because the rename that rolls back can overwrite errno.
    const int failed = errno;
    (void)::rename(aside.c_str(), running.c_str());
    return platform::describeErrno(failed);
  }
  (void)platform::fileops::removeItem(aside);
  return std::nullopt;
}

}  // namespace

std::string Updater::requirement(const std::string& team) {
  return std::string("identifier \"") + kIdentifier +
         "\" and anchor apple generic and certificate leaf[subject.OU] = \"" + team + "\"";
}

std::string Updater::teamID() const {
  const std::string bundle = env_.runningBundle ? env_.runningBundle() : std::string();
  if (bundle.empty() || !env_.signingTeam) return {};
  return env_.signingTeam(bundle);
}

bool Updater::signatureOK(const std::string& bundle) const {
  // The team comes from the running bundle, so an update must be signed by whoever signed the
  // installed program. Quotes and backslashes are refused because the team is placed inside a
  // quoted string of the requirement text.
  const std::string team = teamID();
  // Without a team of its own the program cannot compare the update's signer.
  if (team.empty() || team.find_first_of("\"\\") != std::string::npos) return false;
  // A missing validator counts as a refusal.
  return env_.validates && env_.validates(bundle, requirement(team));
}

std::optional<Updater::Fail> Updater::installSteps(const Release& release, const std::string& privateFolder) {
  // Tested again before use, since the version becomes part of the archive's file name below.
  if (!Release::acceptableVersion(release.version)) return Fail{kBadVersion};
  // Just this architecture is looked up; a release offering others alone fails with `kNoLink`.
  auto link = release.downloads.find("x86_64");
  if (link == release.downloads.end() || !platform::http::isHttpsAddress(link->second)) return Fail{kNoLink};

  // Download into the private folder; redirects may lead to https only.
  const std::string archive =
      platform::join(privateFolder, "ZelvanClean-" + release.version + archiveExtension(link->second));
  const auto response =
      platform::http::download(link->second, archive, env_.downloadTimeout, platform::http::kArchiveCap);
  if (!response.ok) return Fail{response.error};
  if (response.status != 200) return Fail{kRefused};

  // "Attach": extract into a folder of its own; "detach": remove it, always.
  const std::string mount = platform::join(privateFolder, "zelvan-update-" + platform::newUuidString());
  if (::mkdir(mount.c_str(), 0700) != 0) return Fail{platform::describeErrno(errno)};
  // Runs on every return below, success included, so the application must be copied out of this
  // folder before the function ends.
  struct Detach {
    std::string path;
    ~Detach() { (void)platform::fileops::removeItem(path); }
  } detach{mount};
  const auto extracted = platform::archive::extract(archive, mount);
  if (!extracted.ok) return Fail{"hdiutil : " + firstCharacters(extracted.error, 120)};

  const auto app = firstApplication(mount);
  if (!app) return Fail{kNoApp};
  // Comes before the build is read, so that the number compared below belongs to a bundle whose
  // signature was accepted.
  if (!signatureOK(*app)) return Fail{kBadSignature};

  // The signed build inside must be the announced one and above ours.
  const auto info = platform::openBundle(*app);
  const auto build = info ? info->string("CFBundleVersion") : std::nullopt;
  const auto sealed = build ? integerValue(*build) : std::nullopt;
  // `integerValue` rather than `parseBuild`, so an unreadable build is refused instead of becoming
  // 0. If 42 is announced, a bundle holding 41 is refused, and so is 42 when 42 is already
  // running.
  if (!sealed || *sealed != release.build || *sealed <= currentBuild()) return Fail{kNotNewer};

  const std::string running = env_.runningBundle ? env_.runningBundle() : std::string();
  if (running.empty()) return Fail{kBadSignature};
  // Placed beside the running bundle because a rename can't cross file systems, while the
  // temporary folder may be on another one. A copy left by an earlier attempt is removed first.
  const std::string copy = platform::join(platform::parentPath(running), platform::lastComponent(running) + ".nouveau");
  (void)platform::fileops::removeItem(copy);
  if (auto err = platform::fileops::copyItem(*app, copy)) {
    return Fail{"ditto : " + firstCharacters(err->description, 120)};
  }
  if (auto err = swapIn(copy, running)) return Fail{*err};

  // The swap is done and `running` now leads to the new bundle, so the result of opening it is
  // ignored and no longer turns into a failure.
  Journal::log("update_installed", {{"version", release.version}});
  (void)platform::workspace::openApplication(running, std::chrono::seconds(1));
  return std::nullopt;
}

void Updater::install() {
  // A copy, so a check that changes `available` meanwhile doesn't affect this installation.
  const std::optional<Release> release = state().available;
  if (!release) return;
  change([](State& s) {
    s.installing = true;
    s.error.reset();
  });

  std::optional<Fail> failure;
  // mkdtemp writes the final name over the X's in this string and creates the folder for the owner
  // alone.
  std::string folder = platform::join(platform::tempDir(), "zelvan-install-XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) {
    failure = Fail{platform::describeErrno(errno)};
  } else {
    failure = installSteps(*release, folder);
    (void)platform::fileops::removeItem(folder);
  }

  if (failure) {
    Journal::log("update_failed", {{"error", failure->message}});
    change([&](State& s) {
      s.error = failure->message;
      s.installing = false;
    });
    return;
  }
  // Copied under the lock but called outside it, since the callback may use the updater or never
  // return.
  std::function<void()> terminate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    terminate = env_.terminate;
  }
  if (terminate) terminate();
}
