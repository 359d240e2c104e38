#pragma once
// The clutter screen's two file lists: the big files, and the groups of
// identical files on cards. Rows are built as they scroll into view; a tick
// changes only its row, and a list whose records are the same ones (same
// identifiers in the same order) is brought up to date in place, keeping the
// scroll position. A new list replaces the rows.
#include "space/ClutterScanner.hpp"
#include "space/Duplicates.hpp"

#include <QCheckBox>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QAbstractButton;
class QVBoxLayout;

namespace ui {

class ElidedLabel;
class FigureLabel;

// A column of rows in a scroll area, built on demand: a first batch, then
// the next batch each time the view nears the end of what is built.
class LazyColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t kBatch = 12;

  LazyColumn(int spacing, QWidget* parent = nullptr);
  // Drops every row and starts again with `count` rows made by `build`.
  void reset(std::size_t count, std::function<QWidget*(std::size_t)> build);
  std::size_t count() const { return count_; }
  std::size_t built() const { return rows_.size(); }
  QWidget* row(std::size_t i) const { return i < rows_.size() ? rows_[i] : nullptr; }
  QScrollArea* area() const { return area_; }
  // Builds the next batch (also called when the view nears the end).
  void buildMore();

 private:
  void buildIfNeeded();
  QScrollArea* area_;
  QWidget* content_;
  QVBoxLayout* layout_;
  std::function<QWidget*(std::size_t)> build_;
  std::vector<QWidget*> rows_;
  std::size_t count_ = 0;
};

// The checkbox of a row: a rounded square, filled with the accent and
// ticked when on.
class TickBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TickBox(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {18, 18}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// One file: checkbox, name, folder, note, size, reveal.
class FileRow : public QWidget {
  Q_OBJECT
 public:
  FileRow(const ClutterScanner::BigFile& file, const QString& note, std::function<void(bool)> toggled,
          QWidget* parent = nullptr);
  // Shows a tick and a note without telling anyone.
  void sync(bool checked, const QString& note);
  QCheckBox* checkBox() const { return check_; }
  QString note() const;
  QAbstractButton* revealButton() const { return reveal_; }
  const std::string& url() const { return url_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string url_;
  QCheckBox* check_;
  QLabel* note_;
  QAbstractButton* reveal_;
};

// The note of a big file: "Ouvert " and the relative date, or nothing.
QString openedNote(const ClutterScanner::BigFile& file, std::chrono::system_clock::time_point now);
// The note of a copy: "gardé" when it is not ticked.
QString copyNote(const ClutterScanner::BigFile& file);

class BigFilesView : public LazyColumn {
  Q_OBJECT
 public:
  using Toggled = std::function<void(const ClutterScanner::UUID& id, bool checked)>;
  BigFilesView(Toggled toggled, QWidget* parent = nullptr);
  void setFiles(const std::vector<ClutterScanner::BigFile>& files);
  FileRow* fileRow(std::size_t i) const { return static_cast<FileRow*>(row(i)); }

 private:
  Toggled toggled_;
  std::vector<ClutterScanner::BigFile> files_;
};

// One group: "<n> copies de <name>", "<size> en trop", a row per copy.
class DuplicateCard : public QWidget {
  Q_OBJECT
 public:
  DuplicateCard(const ClutterScanner::DuplicateGroup& group, std::function<void(std::size_t, bool)> toggled,
                QWidget* parent = nullptr);
  void sync(const ClutterScanner::DuplicateGroup& group);
  const std::vector<FileRow*>& rows() const { return rows_; }
  QString title() const;
  QString waste() const;

 private:
  QLabel* title_;
  QLabel* waste_;
  std::vector<FileRow*> rows_;
};

class DuplicatesView : public LazyColumn {
  Q_OBJECT
 public:
  using Toggled = std::function<void(const ClutterScanner::UUID& group, const ClutterScanner::UUID& file, bool checked)>;
  DuplicatesView(Toggled toggled, QWidget* parent = nullptr);
  void setGroups(const std::vector<ClutterScanner::DuplicateGroup>& groups);
  DuplicateCard* card(std::size_t i) const { return static_cast<DuplicateCard*>(row(i)); }

 private:
  Toggled toggled_;
  std::vector<ClutterScanner::DuplicateGroup> groups_;
};

}  // namespace ui
