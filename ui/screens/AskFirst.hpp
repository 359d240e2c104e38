#pragma once
// The confirmations of the performance and advisor screens that are not
// removals: stopping a process and restarting the machine. A window-modal
// message box opened without a nested loop; "Annuler" is the default and
// Escape button; the confirming button runs the action once.

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace ui {

// "Arrêter « <name> » ?" with the warning about unsaved documents.
QMessageBox* askStop(QWidget* over, const QString& name, std::function<void()> action);

}  // namespace ui
