#pragma once
// The menu-bar extra: a drop in the desktop's tray whose panel shows the
// live figures and offers the quick clean.
#include "engine/Safety.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/SystemMonitor.hpp"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class Store;

namespace ui {
class ElidedLabel;
class RemovalBusy;
}

namespace menubar {

// What the panel reads itself (tests hand in their own); the quick clean
// runs through the state object.
struct Services {
  std::function<std::int64_t()> preview;  // QuickClean::preview
  static Services real();
};

// The figures the panel derives from a sample.
struct Figures {
  double cpu = 0;
  double memory = 0;
  double disk = 0;
  // The heaviest process that belongs to an application: the first of the
  // greatest memory; none when no process has one.
  std::optional<monitor::ProcInfo> heaviest;
};
Figures derive(const monitor::SystemSnapshot& snapshot, const std::vector<monitor::ProcInfo>& processes);

// A gauge's arc: the value clamped to 0…1 (not finite: 0).
double gaugeFraction(double value);
// A gauge's number: whole percent of the unclamped value, truncated toward
// zero ("42" for 0.427, "-10" for -0.1); not finite: "0".
QString gaugeLabel(double value);

// Where the panel goes: against the icon (under it when the icon is in the
// upper half of the screen, else above it, centred on it), at the cursor
// when the tray gives no icon geometry; always inside `available`.
QPoint panelPosition(const QRect& icon, const QPoint& cursor, const QSize& panel, const QRect& available);

// One circular gauge: the arc and its number, the label under it.
class Gauge : public QWidget {
  Q_OBJECT
 public:
  Gauge(const QString& label, const QColor& tint, QWidget* parent = nullptr);
  void setValue(double value);
  double fraction() const { return gaugeFraction(value_); }
  QString number() const { return gaugeLabel(value_); }
  QString label() const { return label_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QColor tint_;
  double value_ = 0;
};

}  // namespace menubar

// The panel opened from the tray icon.
class MenuBarView : public QWidget {
  Q_OBJECT
 public:
  MenuBarView(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
              QWidget* parent = nullptr);
  MenuBarView(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
              menubar::Services services, QWidget* parent = nullptr);
  ~MenuBarView() override;

  // Readies the panel as a popup window before its first opening: laid out,
  // given its window and painted once, so a click only shows it.
  void prepare();
  // Each opening: a new sample (when none runs) and a new preview.
  void opened();
  // The quick-clean button's action.
  void quickClean();

  // View state.
  std::optional<std::int64_t> preview() const { return preview_; }
  bool cleaning() const { return cleaning_; }
  std::optional<QString> result() const { return result_; }

  // What the panel shows.
  QString buttonText() const;
  QString freeText() const;
  QString heaviestText() const;  // empty when the line is absent
  menubar::Gauge* gauge(int index) const { return gauges_.at(static_cast<std::size_t>(index)); }
  QPushButton* cleanButton() const { return cleanButton_; }

 signals:
  // A preview has ended and is shown.
  void previewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void refreshButton();

  Store& store_;
  std::function<void()> openMainWindow_;
  std::function<void()> quit_;
  menubar::Services services_;

  std::optional<std::int64_t> preview_;
  bool cleaning_ = false;
  std::optional<QString> result_;

  ui::ElidedLabel* free_ = nullptr;
  std::vector<menubar::Gauge*> gauges_;
  ui::ElidedLabel* heaviest_ = nullptr;
  QPushButton* cleanButton_ = nullptr;
  ui::RemovalBusy* cleanBusy_ = nullptr;
  QLabel* outcome_ = nullptr;
};

// The tray icon, its menu and its panel.
class MenuBarExtra : public QObject {
  Q_OBJECT
 public:
  MenuBarExtra(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
               QObject* parent = nullptr);
  ~MenuBarExtra() override;
  // Whether the desktop shows tray icons now.
  static bool available();
  // The tray's drop, drawn in code.
  static QIcon icon();

  // Opens the panel, or closes it when open.
  void toggle();
  MenuBarView* panel() const { return panel_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void open();

  Store& store_;
  std::function<void()> openMainWindow_;
  std::function<void()> quit_;
  std::unique_ptr<MenuBarView> panel_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  // A click on the icon first closes the open popup: a click that comes
  // right after the popup closed only closes it.
  QElapsedTimer sinceHidden_;
};
