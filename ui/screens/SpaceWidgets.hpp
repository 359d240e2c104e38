#pragma once
#include "ui/foundation/Pieces.hpp"
// Pieces shared by the storage and the clutter screens: how a risk level
// looks, sizes and paths as shown, the small symbol buttons of the rows, the
// busy spinner, and the confirmed removal of one folder of the space map.
#include "space/SpaceMap.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {

class ConfirmModifier;

namespace space {

// The label, symbol and colour of a risk level, the same on every screen.
QString levelLabel(SpaceRisk::Level level);
QString levelIcon(SpaceRisk::Level level);
QColor levelColor(SpaceRisk::Level level);
// The tooltip of a level's remove button; empty for keep (no button).
QString removeTip(SpaceRisk::Level level);

// A byte count through the shared formatter.
QString bytes(std::int64_t count);
// A path as shown: the leading home folder as "~".
QString shownPath(const std::string& path);
// The last component of a path ("" for "/").
QString lastComponent(const std::string& path);
// The folder holding a path, as shown.
QString shownFolder(const std::string& path);

// The confirmation of one folder: "« name » (size) part à la Corbeille. reason".
QString folderMessage(const SpaceEntry& entry);

// Selects the item in a file manager window (through the services table).
void reveal(const std::string& path);

// A plain button showing a symbol, with an optional tooltip.
QToolButton* symbolButton(const QString& symbol, const QColor& color, const QString& tip, QWidget* parent);
// A label showing a symbol.
QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent);
// A symbol centred in a box `width` wide; the symbol's label is given back in `label`.
QWidget* symbolBox(const QString& symbol, int size, const QColor& color, int width, QWidget* parent,
                   QLabel** label = nullptr);

// One folder of the space map on a glass row. The kinds of rows lay out
// their leading part; the reveal button, the remove button below keep (a
// gap of its width for keep, so sizes stay in one column) and the glass are
// the same for all.
class FolderRow : public QWidget {
  Q_OBJECT
 public:
  const SpaceEntry& entry() const { return entry_; }
  QAbstractButton* revealButton() const { return reveal_; }
  QAbstractButton* removeButton() const { return remove_; }  // null for keep

 protected:
  FolderRow(const SpaceEntry& entry, QWidget* parent);
  // The row's content and its layout with these margins and spacing.
  QHBoxLayout* startRow(const QMargins& margins, int spacing);
  QWidget* content() const { return content_; }
  // Adds the buttons at the end of the row and lays it on glass.
  void finishRow(QHBoxLayout* row, std::function<void(const SpaceEntry&)> remove, double radius);

 private:
  SpaceEntry entry_;
  QWidget* content_ = nullptr;
  QAbstractButton* reveal_ = nullptr;
  QAbstractButton* remove_ = nullptr;
};



// The removal of one space-map folder after the confirmation of the
// deletion mode. The entry waits while the dialog shows and is forgotten
// when it closes, whichever way; only the destructive button hands it on.
class FolderRemoval : public QObject {
  Q_OBJECT
 public:
  FolderRemoval(QWidget* screen, std::function<void(const SpaceEntry&)> confirmed);
  // Presents the confirmation for this entry (nothing while one shows).
  void ask(const SpaceEntry& entry);
  const std::optional<SpaceEntry>& pending() const { return pending_; }
  ConfirmModifier* confirm() const { return confirm_; }

 private:
  ConfirmModifier* confirm_;
  std::function<void(const SpaceEntry&)> confirmed_;
  std::optional<SpaceEntry> pending_;
};

}  // namespace space
}  // namespace ui
