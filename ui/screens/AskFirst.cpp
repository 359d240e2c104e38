/*
 * Asks before a process is stopped, handing askFirst the fixed French wording and the caller's
 * action.
 */
#include "ui/screens/AskFirst.hpp"

#include "ui/foundation/Confirmation.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Theme.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

// The name goes into the title as given: "Notes" yields "Arrêter « Notes » ?".
QMessageBox* askStop(QWidget* over, const QString& name, std::function<void()> action) {
  return askFirst(over, QStringLiteral("Arrêter « %1 » ?").arg(name),
                  QStringLiteral("Les documents non enregistrés de cette appli peuvent être perdus."),
                  QStringLiteral("Arrêter"), std::move(action));
}

}  // namespace ui
