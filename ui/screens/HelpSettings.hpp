#pragma once
// The help pane: the export of the journal for support and the version line.
#include <QWidget>

#include <string>

class Store;

namespace ui {

class HelpSettings : public QWidget {
  Q_OBJECT
 public:
  explicit HelpSettings(Store& store, QWidget* parent = nullptr);

  // Asks where to save the journal's copy, proposing "Zelvan Clean -
  // journal.jsonl" in the home folder, writes it there and says the outcome
  // in the toast; a cancelled panel does nothing.
  void exportJournal();

  // What a copy of the journal to `target` did.
  enum class Copy { written, refused, failed };
  // Copies the journal file as it stands on disk to `target`: through a
  // temporary file beside the target, renamed over it, so a failed copy
  // leaves whatever was there. Refused (nothing touched) when the target is
  // the journal itself or its older generation, or a folder. `why`, when
  // given, gets the French reason of a refusal or failure.
  static Copy copyJournal(const std::string& target, std::string* why = nullptr);
  // The toast after a copy to `target`: "Journal exporté : « <name> »." or
  // the failure and its reason.
  static std::string exportMessage(const std::string& target, Copy copy, const std::string& why);

  // "Zelvan Clean <short version> · Créé et développé par Tovarek".
  static QString versionLine();

 private:
  Store& store_;
};

}  // namespace ui
