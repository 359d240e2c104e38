#pragma once
// The confirmation of an action: a window-modal message box opened without
// a nested loop.
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace ui {

// `title` as its plain-text headline, `message` under it, the button
// `confirm` and "Annuler" (the default and Escape button). The confirming
// button runs `action` once. `icon` names an optional symbol drawn in
// orange.
QMessageBox* askFirst(QWidget* over, const QString& title, const QString& message, const QString& confirm,
                      std::function<void()> action, const QString& icon = {});

}  // namespace ui
