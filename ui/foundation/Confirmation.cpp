/*
 * Opens a one-off confirmation box and returns at once; the action runs later, if the destructive
 * button is clicked. The box carries everything it needs, so no other object has to outlive the
 * call.
 */
#include "ui/foundation/Confirmation.hpp"

#include "ui/foundation/ConfirmButtons.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

QMessageBox* askFirst(QWidget* over, const QString& title, const QString& message, const QString& confirm,
                      std::function<void()> action, const QString& icon) {
  auto* box = new QMessageBox(over);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  if (icon.isEmpty()) {
    box->setIcon(QMessageBox::NoIcon);
  } else {
    // Without a widget to cover, the icon is rendered at a pixel ratio of 1.
    box->setIconPixmap(symbols::pixmap(icon, 40, theme::named(Named::orange), over != nullptr ? over->devicePixelRatioF() : 1.0));
  }
  box->setStyleSheet(zGlassButton() +
                     QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; }"
                                    "QLabel#qt_msgbox_informativelabel { min-width: 340px; color: rgba(255, 255, 255, 200); }"));
  // Names and reasons come from outside: plain text everywhere.
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(title);
  box->setInformativeText(message);
  // Looked up after setInformativeText(), which creates this label; the format is set on it
  // directly as well.
  if (auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  QPushButton* yes = box->addButton(confirm, QMessageBox::DestructiveRole);
  QPushButton* no = box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  setConfirmButtons(box, yes, no);
  // The action moves into a connection owned by the box and goes away with it.
  QObject::connect(box, &QMessageBox::buttonClicked, box, [yes, action = std::move(action)](QAbstractButton* b) {
    if (b == yes && action) action();
  });
  box->open();
  // The box deletes itself on closing, so a caller keeping this pointer needs a QPointer.
  return box;
}

}  // namespace ui
