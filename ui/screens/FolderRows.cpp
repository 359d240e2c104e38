/*
 * Supplies the shared texts and colours, the row widget and the confirmed removal for folders of
 * the space map. A subclass of the row calls startRow, fills the layout it gets back, then passes
 * that layout to finishRow, which adds the buttons and the glass. A click on the trash hands the
 * row's own copy of the entry to a callback. The removal object keeps one pending entry while its
 * dialog shows and passes it on when confirmed.
 */
#include "ui/screens/FolderRows.hpp"

#include "engine/Files.hpp"
#include "platform/Paths.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace ui::space {

QString levelLabel(SpaceRisk::Level level) { return qs(SpaceRisk::label(level)); }
QString levelIcon(SpaceRisk::Level level) { return qs(SpaceRisk::icon(level)); }
QColor levelColor(SpaceRisk::Level level) { return theme::color(SpaceRisk::color(level)); }

QString removeTip(SpaceRisk::Level level) {
  switch (level) {
    case SpaceRisk::Level::safe: return QStringLiteral("Supprimer (sans risque)");
    case SpaceRisk::Level::review: return QStringLiteral("Supprimer (vérifie avant)");
    case SpaceRisk::Level::keep: break;
  }
  return {};
}

QString shownPath(const std::string& path) { return qs(Files::tilde(path)); }

QString lastComponent(const std::string& path) { return qs(platform::lastComponent(path)); }

// Works on the text alone, without reading the disk. Trailing slashes go first, so "/a/b/" becomes
// "/a/b" and gives "/a"; "/a" and "/" both give "/", and a name with no slash gives an empty
// string.
QString shownFolder(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return QStringLiteral("/");
  return shownPath(std::string(p.substr(0, slash)));
}

QString folderMessage(const SpaceEntry& entry) {
  return QStringLiteral("« ") + lastComponent(entry.url) + QStringLiteral(" » (") + sizeText(entry.size) +
         QStringLiteral(") part à la Corbeille. ") + qs(entry.risk.reason);
}

void reveal(const std::string& path) {
  if (services().revealFiles) services().revealFiles({path});
}

FolderRow::FolderRow(const SpaceEntry& entry, QWidget* parent) : QWidget(parent), entry_(entry) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QHBoxLayout* FolderRow::startRow(const QMargins& margins, int spacing) {
  content_ = new QWidget;
  content_->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return row;
}

// Needs content_ from startRow, since the buttons are created as its children. Call it once,
// because it also installs the widget's outer layout.
void FolderRow::finishRow(QHBoxLayout* row, std::function<void(const SpaceEntry&)> remove, double radius) {
  reveal_ = parts::symbolButton(QStringLiteral("magnifyingglass"), 16, theme::white(0.8), QString(), content_, 24);
  connect(reveal_, &QAbstractButton::clicked, this, [this] { reveal(entry_.url); });
  row->addWidget(reveal_);
  const SpaceRisk::Level level = entry_.risk.level;
  if (level == SpaceRisk::Level::keep) {
    row->addSpacing(reveal_->width());
  } else {
    remove_ = parts::symbolButton(QStringLiteral("trash"), 16, levelColor(level), removeTip(level), content_, 24);
    connect(remove_, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] {
      if (remove) remove(entry_);
    });
    row->addWidget(remove_);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new GlassSurface(content_, ZGlass::regular(), GlassShape::rounded(radius)));
}

FolderRemoval::FolderRemoval(QWidget* screen, std::function<void(const SpaceEntry&)> confirmed)
    : QObject(screen), confirmed_(std::move(confirmed)) {
  confirm_ = new ConfirmModifier(screen, [this] {
    // Runs while pending_ is still set: if the dialog reported its closing first, the entry would
    // be gone and nothing would be handed on.
    if (pending_ && confirmed_) confirmed_(*pending_);
  });
  connect(confirm_, &ConfirmModifier::presentedChanged, this, [this](bool presented) {
    if (!presented) pending_.reset();
  });
}

void FolderRemoval::ask(const SpaceEntry& entry) {
  // A second request is dropped, so the entry kept and the message on screen stay those of the
  // same folder.
  if (confirm_->isPresented()) return;
  pending_ = entry;
  confirm_->present(folderMessage(entry));
}

}  // namespace ui::space
