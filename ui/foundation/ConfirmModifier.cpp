/*
 * Asks for confirmation before a removal and runs the stored action only when the destructive
 * button is clicked. present() chooses the wording, builds the message box and opens it without
 * waiting; the answer arrives later through signals. The guarded pointer box_ marks a dialog as
 * open and clears itself when the box is destroyed, which also triggers presentedChanged(false).
 */
#include "ui/foundation/ConfirmModifier.hpp"

#include "engine/Safety.hpp"
#include "ui/foundation/ConfirmButtons.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace ui {

ConfirmWording confirmWording(const QString& message, bool permanentDelete) {
  if (!permanentDelete) {
    return {QStringLiteral("Envoyer à la Corbeille ?"), message, QStringLiteral("Envoyer à la Corbeille"),
            QStringLiteral("Annuler")};
  }
  // Example: "3 fichiers partent à la Corbeille. Tu peux les récupérer tant qu'elle n'est pas
  // vidée." becomes "3 fichiers seront supprimés définitivement. Ce sera irréversible." A message
  // without these exact phrases only gains the last sentence.
  QString text = message;
  // In this order, so a plural form is never reworded as a singular one.
  text.replace(QStringLiteral("partent à la Corbeille"), QStringLiteral("seront supprimés définitivement"),
               Qt::CaseSensitive);
  text.replace(QStringLiteral("part à la Corbeille"), QStringLiteral("sera supprimé définitivement"),
               Qt::CaseSensitive);
  text.replace(QStringLiteral(" Tu peux les récupérer tant qu'elle n'est pas vidée."), QString(), Qt::CaseSensitive);
  text += QStringLiteral(" Ce sera irréversible.");
  return {QStringLiteral("Supprimer définitivement ?"), text, QStringLiteral("Supprimer définitivement"),
          QStringLiteral("Annuler")};
}

ConfirmModifier::ConfirmModifier(QWidget* screen, std::function<void()> action)
    : QObject(screen), screen_(screen), action_(std::move(action)) {}

ConfirmModifier::~ConfirmModifier() {
  // The box is a child of the screen, not of this object, so it has to be removed here.
  if (box_) box_->deleteLater();
}

void ConfirmModifier::present(const QString& message) {
  // Closing deletes the box a little later, so a call made before that deletion is ignored too.
  if (box_) return;
  const ConfirmWording wording = confirmWording(message, Safety::permanentDelete());
  auto* box = new QMessageBox(screen_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIconPixmap(symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 40,
                                     theme::named(Named::orange), screen_ != nullptr ? screen_->devicePixelRatioF() : 1.0));
  box->setStyleSheet(zGlassButton() + QStringLiteral(
                                          "QLabel#qt_msgbox_label { font-weight: 600; }"
                                          "QLabel#qt_msgbox_informativelabel { min-width: 340px; color: rgba(255, 255, 255, 200); }"));
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(wording.title);
  box->setText(wording.title);
  box->setInformativeText(wording.message);
  // The message may hold names from outside: never read as markup.
  if (auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  auto* confirm = box->addButton(wording.confirm, QMessageBox::DestructiveRole);
  auto* cancel = box->addButton(wording.cancel, QMessageBox::RejectRole);
  setConfirmButtons(box, confirm, cancel);
  box_ = box;
  connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
    // action_ is read at the click, so setAction() still takes effect while the dialog is open.
    if (button == confirm && action_) action_();
  });
  // Tied to destruction rather than to a button, so every way of closing reports it; isPresented()
  // is already false by then.
  connect(box, &QObject::destroyed, this, [this] { emit presentedChanged(false); });
  box->open();
  emit presentedChanged(true);
}

}  // namespace ui
