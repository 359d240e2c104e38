#pragma once
// Small pieces the screens share: the thin line between rows, a scroll area
// that lets the window show through, and the confirmation of an action
// that is not a removal.
#include <QString>

#include <functional>

class QMessageBox;
class QScrollArea;
class QWidget;

namespace ui {

// A one-pixel line in white at `alpha`, as wide as its room.
QWidget* divider(QWidget* parent, double alpha = 0.1);

// A vertical scroll area with no frame, fill or horizontal bar, and a thin
// bar of its own, around `content`, which takes the area's width.
QScrollArea* transparentScrollArea(QWidget* content, QWidget* parent = nullptr);

// A window-modal message box opened without a nested loop: `title` as its
// plain-text headline, `message` under it, the button `confirm` and
// "Annuler" (the default and Escape button). The confirming button runs
// `action` once. `icon` names an optional symbol drawn in orange.
QMessageBox* askFirst(QWidget* over, const QString& title, const QString& message, const QString& confirm,
                      std::function<void()> action, const QString& icon = {});

}  // namespace ui
