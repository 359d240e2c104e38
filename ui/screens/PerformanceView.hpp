#pragma once
// The machine live: processor and memory cards with their last 60 samples,
// the disk and battery rings, the health card, the heaviest processes, what
// starts with the session and the maintenance tasks. Every figure is the
// state object's; the screen keeps the 2-second sampling running while it
// is shown and stops it when it goes.
#include "monitor/MacHealth.hpp"
#include "monitor/SystemMonitor.hpp"
#include "ui/foundation/Screen.hpp"

#include <QColor>
#include <QString>

class QLabel;
class QScrollArea;
class Store;

namespace ui {

class Card;
class FigureLabel;
class LiveCard;
class MaintenanceCard;
class ProcessesCard;
class Ring;
class StartupCard;

namespace perf {

// A fraction as a whole percent truncated toward zero ("42 %"); a figure
// that is not finite shows as "0 %".
QString percentText(double fraction);
// Memory in use over the total (a total of 0 counts as 1).
double memoryFraction(const monitor::SystemSnapshot& snapshot);
// The used share of the disk; 0 when its total is 0 or less.
double diskFraction(const monitor::SystemSnapshot& snapshot);
// "8 j 3 h", or "5 h" under a day.
QString uptimeText(double uptime);
// Whole days of an uptime.
long long uptimeDays(double uptime);
// "87 % · 31 °C", or "87 %" with " · en charge" while charging.
QString batteryText(const monitor::MacHealth::Battery& battery);
// "normale", "tendue" or "critique".
QString pressureWord(int pressure);
// The one advice line of the health card, or empty.
QString advice(const monitor::MacHealth& health);
// Swap above this many bytes is too much.
inline constexpr std::uint64_t kSwapLimit = 2'000'000'000;

}  // namespace perf

// One line of the health card: symbol, title, value, in one colour.
class HealthRow : public QWidget {
  Q_OBJECT
 public:
  explicit HealthRow(const QString& title, QWidget* parent = nullptr);
  void set(const QString& symbol, const QString& value, const QColor& color);
  QString value() const;
  QColor color() const { return color_; }
  QString symbol() const { return symbol_; }

 private:
  QLabel* icon_;
  FigureLabel* value_;
  QColor color_;
  QString symbol_;
};

class PerformanceView : public Screen {
  Q_OBJECT
 public:
  explicit PerformanceView(Store& store, QWidget* parent = nullptr);
  ~PerformanceView() override;

  void appeared() override;
  void disappeared() override;

  LiveCard* cpuCard() const { return cpu_; }
  LiveCard* memoryCard() const { return memory_; }
  Ring* diskRing() const { return disk_; }
  Ring* batteryRing() const { return battery_; }
  HealthRow* heatRow() const { return heat_; }
  HealthRow* swapRow() const { return swap_; }
  HealthRow* uptimeRow() const { return uptime_; }
  HealthRow* batteryRow() const { return batteryLine_; }
  QLabel* adviceLabel() const { return advice_; }
  ProcessesCard* processesCard() const { return processes_; }
  StartupCard* startupCard() const { return startup_; }
  MaintenanceCard* maintenanceCard() const { return maintenance_; }

 private:
  void refreshLive();
  void refreshHealth();

  Store& store_;
  bool shown_ = false;
  QString cores_;
  QString diskLabel_;
  QString diskCaption_;
  QString batteryLabel_;
  QString batteryCaption_;
  QColor batteryTint_;
  QScrollArea* scroll_ = nullptr;
  LiveCard* cpu_ = nullptr;
  LiveCard* memory_ = nullptr;
  Ring* disk_ = nullptr;
  Ring* battery_ = nullptr;
  HealthRow* heat_ = nullptr;
  HealthRow* swap_ = nullptr;
  HealthRow* uptime_ = nullptr;
  HealthRow* batteryLine_ = nullptr;
  QLabel* advice_ = nullptr;
  ProcessesCard* processes_ = nullptr;
  StartupCard* startup_ = nullptr;
  MaintenanceCard* maintenance_ = nullptr;
};

}  // namespace ui
