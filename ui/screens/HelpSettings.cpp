#include "ui/screens/HelpSettings.hpp"

#include "engine/Journal.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/MainBundle.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Settings.hpp"
#include "ui/foundation/Theme.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace ui {
namespace {

constexpr const char* kSuggestedName = "Zelvan Clean - journal.jsonl";

}  // namespace

HelpSettings::HelpSettings(QWidget* parent) : QWidget(parent) {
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
  if (!services().chooseSaveFile) return;
  services().chooseSaveFile(this, kSuggestedName, [](std::optional<std::string> path) {
    if (path && !path->empty()) copyJournal(*path);
  });
}

HelpSettings::Copy HelpSettings::copyJournal(const std::string& target) {
  const std::string source = services().journalFile ? services().journalFile() : Journal::file();
  // Writing over the journal (or its older generation) would lose it.
  const std::string where = platform::resolve(target);
  for (const std::string& journal : {source, Journal::file(), Journal::oldFile()}) {
    if (where == platform::resolve(journal)) return Copy::refused;
  }
  // A folder at the target is never replaced.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Copy::refused;

  std::string bytes;
  if (platform::ownfile::read(source, bytes, platform::ownfile::kJournalCap) != platform::ownfile::Status::Ok) {
    return Copy::failed;
  }
  return platform::replaceFile(target, bytes, 0600) ? Copy::written : Copy::failed;
}

QString HelpSettings::versionLine() {
  const std::string version = platform::mainBundleString("CFBundleShortVersionString").value_or("");
  return QStringLiteral("Zelvan Clean ") + qs(version) + QStringLiteral(" · Créé et développé par Tovarek");
}

}  // namespace ui
