#pragma once
// The home screen: one button runs the overview scan; until a scan started
// here has finished the orb shows, then three result cards (junk, suspicious
// launch items, memory and disk), each opening its section. A second button
// removes the selected junk after the confirmation.
#include "monitor/SystemMonitor.hpp"
#include "ui/foundation/Screen.hpp"

#include <QString>

#include <array>

class Store;

namespace ui {

class BigButton;
class ConfirmModifier;
class ElidedLabel;
class ScanOrb;
class WrapLabel;
class ResultCard;

class SmartView : public Screen {
  Q_OBJECT
 public:
  explicit SmartView(Store& store, QWidget* parent = nullptr);
  ~SmartView() override;

  // The message of the cleaning confirmation, worded for the Trash.
  static const QString kCleanMessage;

  // A scan started from this screen has finished.
  bool scanned() const { return scanned_; }
  // A junk or protection scan runs, whoever started it.
  bool busy() const;

  // The used memory in whole percent, truncated ("33" for 33.9 %); a total
  // of 0 counts as 1.
  static QString memoryPercent(const monitor::SystemSnapshot& snapshot);

  // What a result card shows.
  struct CardText {
    QString label, figure, detail;
  };
  CardText card(int index) const;

  ScanOrb* orb() const { return orb_; }
  QString status() const;
  QString reassurance() const;
  BigButton* analyseButton() const { return analyse_; }
  BigButton* cleanButton() const { return clean_; }
  QWidget* resultRow() const { return results_; }
  ConfirmModifier* confirmation() const { return confirm_; }

 private:
  void analyse();
  void refresh();
  void refreshReassurance();

  Store& store_;
  bool scanned_ = false;
  QWidget* orbBlock_ = nullptr;
  ScanOrb* orb_ = nullptr;
  ElidedLabel* status_ = nullptr;
  WrapLabel* reassurance_ = nullptr;
  QWidget* results_ = nullptr;
  std::array<ResultCard*, 3> cards_{};
  BigButton* analyse_ = nullptr;
  BigButton* clean_ = nullptr;
  ConfirmModifier* confirm_ = nullptr;
};

}  // namespace ui
