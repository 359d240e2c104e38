/*
 * Builds the pieces of a folder row and the confirmed removal of one folder. A row subclass calls
 * startRow, fills the layout it gets back, then calls finishRow, which adds the buttons and puts
 * the content on glass. finishRow works on the content made by startRow, so that order is
 * required. A click on the trash button hands the row's own entry to the callback. FolderRemoval
 * holds one entry from ask until its dialog closes, and passes it on only from the confirm action.
 */
#include "ui/screens/SpaceWidgets.hpp"

#include "engine/Files.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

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

QString bytes(std::int64_t count) { return qs(Files::byteFormatter(count)); }

QString shownPath(const std::string& path) { return qs(Files::tilde(path)); }

// Trailing slashes go first, but one character is kept, so "/a/b//" gives "b" while "/" stays
// whole and gives "". A path with no slash comes back unchanged.
QString lastComponent(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return qs(p);
  return qs(p.substr(slash + 1));
}

// Trims like lastComponent, then cuts at the last slash: "/a/b/" gives "/a", "/a" gives "/", and a
// bare "a" has no folder and gives an empty string.
QString shownFolder(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return QStringLiteral("/");
  return shownPath(std::string(p.substr(0, slash)));
}

QString folderMessage(const SpaceEntry& entry) {
  return QStringLiteral("« ") + lastComponent(entry.url) + QStringLiteral(" » (") + bytes(entry.size) +
         QStringLiteral(") part à la Corbeille. ") + qs(entry.risk.reason);
}

void reveal(const std::string& path) {
  // Without a reveal function in the services table the click does nothing.
  if (services().revealFiles) services().revealFiles({path});
}

QToolButton* symbolButton(const QString& symbol, const QColor& color, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  // The pixmap is drawn at the parent's pixel ratio, read once here; without a parent it is drawn
  // at 1.0.
  button->setIcon(QIcon(symbols::pixmap(symbol, 16, color, parent != nullptr ? parent->devicePixelRatioF() : 1.0)));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(24, 24);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QToolButton { border: none; background: transparent; border-radius: 6px; }"
      "QToolButton:hover { background: rgba(255, 255, 255, 20); }"));
  if (!tip.isEmpty()) button->setToolTip(tip);
  return button;
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(symbols::pixmap(symbol, size, color, parent != nullptr ? parent->devicePixelRatioF() : 1.0));
  label->setFixedSize(size, size);
  return label;
}


QWidget* symbolBox(const QString& symbol, int size, const QColor& color, int width, QWidget* parent, QLabel** label) {
  auto* box = new QWidget(parent);
  box->setFixedWidth(width);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel* shown = symbolLabel(symbol, size, color, box);
  layout->addWidget(shown, 0, Qt::AlignCenter);
  // The box owns the label, so the caller may change it but must not delete it.
  if (label != nullptr) *label = shown;
  return box;
}

FolderRow::FolderRow(const SpaceEntry& entry, QWidget* parent) : QWidget(parent), entry_(entry) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QHBoxLayout* FolderRow::startRow(const QMargins& margins, int spacing) {
  // The content has no parent until finishRow gives it to the glass surface, so a started row has
  // to be finished.
  content_ = new QWidget;
  content_->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return row;
}

void FolderRow::finishRow(QHBoxLayout* row, std::function<void(const SpaceEntry&)> remove, double radius) {
  reveal_ = symbolButton(QStringLiteral("magnifyingglass"), theme::white(0.8), QString(), content_);
  connect(reveal_, &QAbstractButton::clicked, this, [this] { reveal(entry_.url); });
  row->addWidget(reveal_);
  const SpaceRisk::Level level = entry_.risk.level;
  if (level == SpaceRisk::Level::keep) {
    // The button's fixed size makes width() 24 even before a layout has run. remove_ stays null on
    // this path.
    row->addSpacing(reveal_->width());
  } else {
    remove_ = symbolButton(QStringLiteral("trash"), levelColor(level), removeTip(level), content_);
    // The callback moves into the connection and lives as long as it does. An empty callback makes
    // the click do nothing.
    connect(remove_, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] {
      if (remove) remove(entry_);
    });
    row->addWidget(remove_);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new GlassSurface(content_, ZGlass::regular(), GlassShape::rounded(radius)));
}

namespace {
}

FolderRemoval::FolderRemoval(QWidget* screen, std::function<void(const SpaceEntry&)> confirmed)
    : QObject(screen), confirmed_(std::move(confirmed)) {
  // The entry must still be pending when this action runs: once presentedChanged(false) has
  // cleared it, nothing is handed on.
  confirm_ = new ConfirmModifier(screen, [this] {
    if (pending_ && confirmed_) confirmed_(*pending_);
  });
  connect(confirm_, &ConfirmModifier::presentedChanged, this, [this](bool presented) {
    if (!presented) pending_.reset();
  });
}

void FolderRemoval::ask(const SpaceEntry& entry) {
  // A second request must not replace pending_ while the dialog still names the first folder, or
  // confirming would remove a folder other than the one shown.
  if (confirm_->isPresented()) return;
  pending_ = entry;
  confirm_->present(folderMessage(entry));
}

}  // namespace ui::space
