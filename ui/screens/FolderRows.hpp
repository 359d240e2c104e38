#pragma once
// The folders of the space map as the storage and clutter screens show
// them: how a risk level looks, paths as shown, the row of one folder and
// its confirmed removal.
#include "space/SpaceMap.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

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
