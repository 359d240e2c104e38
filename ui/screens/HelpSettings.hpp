#pragma once
// The help pane: the export of the journal for support and the version line.
#include <QWidget>

#include <string>

namespace ui {

class HelpSettings : public QWidget {
  Q_OBJECT
 public:
  explicit HelpSettings(QWidget* parent = nullptr);

  // Asks where to save the journal's copy (proposing "Zelvan Clean -
  // journal.jsonl") and writes it there; a cancelled panel does nothing.
  void exportJournal();

  // What a copy of the journal to `target` did.
  enum class Copy { written, refused, failed };
  // Copies the journal file as it stands on disk to `target`: through a
  // temporary file beside the target, renamed over it, so a failed copy
  // leaves whatever was there. Refused (nothing touched) when the target is
  // the journal itself or its older generation, or a folder.
  static Copy copyJournal(const std::string& target);

  // "Zelvan Clean <short version> · Créé et développé par Tovarek".
  static QString versionLine();
};

}  // namespace ui
