#pragma once
// Pictures of widgets for the interface tests: a window laid out at the
// main window's two sizes (1100 × 720 and 940 × 620), painted with
// QWidget::render, saved as build/ui-snapshots/<screen>-<state>-<W>x<H>.png
// and passed through the layout audit. Open dialogs of the window are drawn
// over it, centred near its top, as the window-modal sheets they are.
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

inline constexpr std::array<QSize, 2> kWindowSizes = {QSize(1100, 720), QSize(940, 620)};

// The folder the pictures go to (made on first use).
QString picturesFolder();

// A stand-in for the main window behind a component: the dark window with a
// soft tinted glow (so glass shows), holding `content` in a column with the
// detail column's margins; `content` is placed at the top unless `fill`.
std::unique_ptr<QWidget> window(QWidget* content, bool fill = false);

// The sidebar's column (236 and its margins of 12) and the detail column's
// leading margin (18), less the picture window's own margin (30).
inline constexpr int kSidebarRoom = 248;

// The stand-in for the main window behind a section's screen: the room the
// sidebar takes kept on the left, so the screen gets the width the detail
// column gives it.
std::unique_ptr<QWidget> screenWindow(QWidget* screen, bool fill = true);

// The window laid out at `size` and painted, with its open dialogs.
QImage render(QWidget* window, QSize size);

// Renders at both sizes, writes the pictures, and returns every layout
// problem of the window and of its open dialogs at each size (empty: good).
std::vector<std::string> pictures(QWidget* window, const std::string& screen, const std::string& state);

}  // namespace uitest
