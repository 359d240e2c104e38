#pragma once
// The clutter screen's two file lists: the big files, and the groups of
// identical files on cards. Each list is one painted widget in a scroll
// area: only the rows in view are drawn, however long the list. A tick
// repaints only its row, and a list whose records are the same ones (same
// identifiers in the same order) is brought up to date in place, keeping the
// scroll position. A new list starts again at the top.
#include "space/ClutterScanner.hpp"
#include "space/Duplicates.hpp"
#include "ui/foundation/PaintedList.hpp"

#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace ui {

// The note of a big file: "Ouvert " and the relative date, or nothing.
QString openedNote(const ClutterScanner::BigFile& file, std::chrono::system_clock::time_point now);
// The note of a copy: "gardé" when it is not ticked.
QString copyNote(const ClutterScanner::BigFile& file);

// Where the pieces of a file row lie (tick box, reveal button), in the
// coordinates of the list's rows() widget.
struct FileRowParts {
  QRect tick;
  QRect reveal;
};

class BigFilesView : public PaintedList {
  Q_OBJECT
 public:
  using Toggled = std::function<void(const ClutterScanner::UUID& id, bool checked)>;
  explicit BigFilesView(Toggled toggled, QWidget* parent = nullptr);
  void setFiles(const std::vector<ClutterScanner::BigFile>& files);
  std::size_t count() const { return files_.size(); }
  // What row `i` shows.
  bool checked(std::size_t i) const;
  QString note(std::size_t i) const;
  FileRowParts parts(std::size_t i) const;

 private:
  friend class BigFileRows;
  void tick(std::size_t i);
  Toggled toggled_;
  std::vector<ClutterScanner::BigFile> files_;
};

// One card per group: "<n> copies de <name>", "<size> en trop", a row per
// copy.
class DuplicatesView : public PaintedList {
  Q_OBJECT
 public:
  using Toggled = std::function<void(const ClutterScanner::UUID& group, const ClutterScanner::UUID& file, bool checked)>;
  explicit DuplicatesView(Toggled toggled, QWidget* parent = nullptr);
  void setGroups(const std::vector<ClutterScanner::DuplicateGroup>& groups);
  std::size_t count() const { return groups_.size(); }
  // What card `g` shows.
  QString title(std::size_t g) const;
  QString waste(std::size_t g) const;
  std::size_t copies(std::size_t g) const { return g < groups_.size() ? groups_[g].files.size() : 0; }
  bool checked(std::size_t g, std::size_t f) const;
  QString note(std::size_t g, std::size_t f) const;
  FileRowParts parts(std::size_t g, std::size_t f) const;

 private:
  friend class DuplicateRows;
  void tick(std::size_t g, std::size_t f);
  Toggled toggled_;
  std::vector<ClutterScanner::DuplicateGroup> groups_;
};

}  // namespace ui
