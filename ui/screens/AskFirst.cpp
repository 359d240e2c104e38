#include "ui/screens/AskFirst.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Theme.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

QMessageBox* askFirst(QWidget* over, const QString& title, const QString& message, const QString& confirm,
                      std::function<void()> action) {
  auto* box = new QMessageBox(over);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::NoIcon);
  box->setStyleSheet(zGlassButton() +
                     QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; }"
                                    "QLabel#qt_msgbox_informativelabel { min-width: 320px; color: rgba(255, 255, 255, 200); }"));
  // Names and reasons come from outside: plain text everywhere.
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(title);
  box->setInformativeText(message);
  if (auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  QPushButton* yes = box->addButton(confirm, QMessageBox::DestructiveRole);
  QPushButton* no = box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  yes->setStyleSheet(zGlassButton() + QStringLiteral("QPushButton { color: %1; }").arg(theme::named(Named::red).name()));
  setButtonTint(no, theme::named(Named::blue));
  box->setDefaultButton(no);
  box->setEscapeButton(no);
  QObject::connect(box, &QMessageBox::buttonClicked, box, [yes, action = std::move(action)](QAbstractButton* b) {
    if (b == yes && action) action();
  });
  box->open();
  return box;
}

QMessageBox* askStop(QWidget* over, const QString& name, std::function<void()> action) {
  return askFirst(over, QStringLiteral("Arrêter « %1 » ?").arg(name),
                  QStringLiteral("Les documents non enregistrés de cette appli peuvent être perdus."),
                  QStringLiteral("Arrêter"), std::move(action));
}

}  // namespace ui
