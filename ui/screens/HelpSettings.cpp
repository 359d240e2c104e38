/*
 * Shows an export button and the version line, and copies the journal to a place the user picks. A
 * click opens the save panel; its answer goes through copyJournal, whose result and reason become
 * a message shown by the store. The copying and the wording are static and use no widget, so they
 * still work once the pane is gone.
 */
#include "ui/screens/HelpSettings.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileError.hpp"
#include "platform/MainBundle.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Settings.hpp"
#include "ui/foundation/Theme.hpp"
#include "state/Store.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cerrno>

namespace ui {
namespace {

constexpr const char* kSuggestedName = "Zelvan Clean - journal.jsonl";

}  // namespace

HelpSettings::HelpSettings(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  auto* button = new QPushButton(QStringLiteral("Exporter…"));
  button->setObjectName(QStringLiteral("export"));
  button->setCursor(Qt::PointingHandCursor);
  connect(button, &QPushButton::clicked, this, &HelpSettings::exportJournal);
  column->addWidget(new SettingsGroup(QStringLiteral("Aide"), std::nullopt,
                                      new SettingRow(QStringLiteral("Journal pour le support"),
                                                     QStringLiteral("Ce que Zelvan Clean a fait sur ton Mac"),
                                                     QStringLiteral("doc.text"), button),
                                      this));

  auto* version = new ElidedLabel(versionLine(), Qt::ElideRight, this);
  version->setObjectName(QStringLiteral("version"));
  version->setAlignment(Qt::AlignCenter);
  version->setFont(theme::font(12));
  setTextColor(version, theme::white(0.6));
  column->addWidget(version);
}

void HelpSettings::exportJournal() {
  // Without a save panel in the services table, the click does nothing.
  if (!services().chooseSaveFile) return;
  // The store outlives every screen; the pane may go before the panel answers.
  Store* store = &store_;
  services().chooseSaveFile(this, platform::join(Files::home(), kSuggestedName),
                            [store](std::optional<std::string> path) {
                              if (!path || path->empty()) return;
                              std::string why;
                              // The callback captures the store's pointer and not the pane;
                              // calling these static methods needs no object.
                              const Copy copy = copyJournal(*path, &why);
                              store->show(exportMessage(*path, copy, why));
                            });
}

HelpSettings::Copy HelpSettings::copyJournal(const std::string& target, std::string* why) {
  // Records the reason when the caller wants one and returns the result, so each early exit is a
  // single statement.
  auto fails = [why](Copy copy, std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return copy;
  };
  const std::string source = services().journalFile ? services().journalFile() : Journal::file();
  // Writing over the journal (or its older generation) would lose it.
  const std::string where = platform::resolve(target);
  // The service may name another source than the default journal, so both are compared with the
  // target, along with the older generation. Target and journals go through the same resolve
  // first, so the comparison is not made on the raw text.
  for (const std::string& journal : {source, Journal::file(), Journal::oldFile()}) {
    if (where == platform::resolve(journal)) return fails(Copy::refused, "c'est le journal lui-même.");
  }
  // A folder at the target is never replaced.
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder is not counted as a folder here.
  // A target that does not exist fails the call and passes on.
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return fails(Copy::refused, "« " + platform::lastComponent(target) + " » est un dossier.");
  }

  std::string bytes;
  // The whole journal is read into memory, within the cap, before the target is touched; a missing
  // or unreadable source therefore leaves the target alone.
  switch (platform::ownfile::read(source, bytes, platform::ownfile::kJournalCap)) {
    case platform::ownfile::Status::Ok: break;
    case platform::ownfile::Status::Missing: return fails(Copy::failed, "il n'existe pas encore.");
    case platform::ownfile::Status::Unreadable: return fails(Copy::failed, "il n'a pas pu être lu.");
  }
  // Cleared so that an error left by an earlier call is not reported as the cause of this one. If
  // it is still zero after a failure, the general sentence is used.
  errno = 0;
  // Mode 0600 lets only the file's owner read and write the copy.
  if (platform::replaceFile(target, bytes, 0600)) return Copy::written;
  const int err = errno;
  return fails(Copy::failed, err != 0 ? platform::describeErrno(err) : std::string("il n'a pas pu être écrit."));
}

std::string HelpSettings::exportMessage(const std::string& target, Copy copy, const std::string& why) {
  if (copy == Copy::written) return "Journal exporté : « " + platform::lastComponent(target) + " ».";
  return "Le journal n'a pas pu être exporté : " + why;
}

QString HelpSettings::versionLine() {
  const std::string version = platform::mainBundleString("CFBundleShortVersionString").value_or("");
  return QStringLiteral("Zelvan Clean ") + qs(version) + QStringLiteral(" · Créé et développé par Tovarek");
}

}  // namespace ui
