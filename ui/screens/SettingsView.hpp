#pragma once
// The settings screen: under the header, a capsule tab bar (general, the
// assistant, help) whose teal highlight slides to the chosen tab, and the
// chosen tab's pane, built afresh on every change. The tab is kept in the
// user defaults under "settingsTab".
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Screen.hpp"

#include <QPointer>
#include <QString>

#include <array>
#include <string_view>
#include <vector>

class QAbstractButton;
class QScrollArea;
class Store;

namespace ui {

enum class SettingsTab { general, ai, help };

namespace settingstab {

inline constexpr std::array<SettingsTab, 3> kAll = {SettingsTab::general, SettingsTab::ai, SettingsTab::help};
inline constexpr const char* kDefaultsKey = "settingsTab";

QString rawValue(SettingsTab tab);
QString title(SettingsTab tab);
QString symbol(SettingsTab tab);
// The tab of a raw value; anything else is the general tab.
SettingsTab fromRaw(std::string_view raw);
// The stored tab (general when absent or unknown).
SettingsTab stored();

}  // namespace settingstab

// The capsule of tab buttons with the sliding highlight behind the chosen
// one.
class SettingsTabBar : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsTabBar(SettingsTab current, QWidget* parent = nullptr);
  void setCurrent(SettingsTab tab);
  SettingsTab current() const { return current_; }
  QAbstractButton* button(SettingsTab tab) const;
  // Where the highlight is drawn now (in the bar's coordinates).
  QRectF highlight() const;

 signals:
  void chosen(SettingsTab tab);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingsTab current_;
  std::vector<QAbstractButton*> buttons_;
  QRectF from_;
  double progress_ = 1;  // from `from_` (0) to the chosen button (1)
  motion::Animation animation_;
};

class SettingsView : public Screen {
  Q_OBJECT
 public:
  explicit SettingsView(Store& store, QWidget* parent = nullptr);

  SettingsTab tab() const { return tab_; }
  // Shows another tab: stores it, moves the highlight and builds its pane.
  // The tab already shown changes nothing.
  void setTab(SettingsTab tab);
  QWidget* pane() const { return pane_; }
  SettingsTabBar* tabBar() const { return bar_; }

  void appeared() override;
  void disappeared() override;

 private:
  // The pane of the shown tab; `fade` fades it in (a change of tab).
  void buildPane(bool fade);
  void paneShown();

  Store& store_;
  SettingsTab tab_;
  bool live_ = false;
  SettingsTabBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> pane_;
  motion::Animation fade_;
};

}  // namespace ui
