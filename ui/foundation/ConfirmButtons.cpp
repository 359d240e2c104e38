#include "ui/foundation/ConfirmButtons.hpp"

#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Theme.hpp"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ui {

namespace {

const char* const kLook = "ui_defaultLook";

// Restyles the buttons whenever the focus enters or leaves one of them: a
// focused push button of a dialog becomes its default for that time.
class DefaultLook : public QObject {
 public:
  DefaultLook(QMessageBox* box, QPushButton* destructive) : QObject(box), box_(box), destructive_(destructive) {
    for (QPushButton* b : box->findChildren<QPushButton*>()) b->installEventFilter(this);
    restyle();
  }

  void restyle() {
    if (!box_) return;
    for (QPushButton* b : box_->findChildren<QPushButton*>()) {
      const bool filled = b->isDefault();
      const QVariant before = b->property(kLook);
      if (before.isValid() && before.toBool() == filled) continue;
      b->setProperty(kLook, filled);
      const bool destructive = b == destructive_;
      if (filled) {
        setButtonTint(b, theme::named(destructive ? Named::red : Named::blue));
      } else {
        b->setStyleSheet(zGlassButton() + (destructive ? QStringLiteral("QPushButton { color: %1; }")
                                                                 .arg(glassButtonText(theme::named(Named::red)).name())
                                                           : QString()));
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The button takes or gives back the default in its own handler,
    // after this one: the look follows once it has.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QMessageBox> box_;
  QPointer<QPushButton> destructive_;
};

}  // namespace

void setConfirmButtons(QMessageBox* box, QPushButton* destructive, QPushButton* cancel) {
  // In a dialog a focused push button is the one Return presses.
  destructive->setAutoDefault(true);
  cancel->setAutoDefault(true);
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  new DefaultLook(box, destructive);
  focusring::watch(box);
  // Once it closes the window it covers has the keyboard again, where it
  // was: without a window manager nobody else hands it back.
  QObject::connect(box, &QDialog::finished, box, [box] {
    QWidget* covered = box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr;
    if (covered != nullptr && covered->isVisible()) covered->activateWindow();
  });
}

bool looksDefault(const QPushButton* button) { return button->property(kLook).toBool(); }

}  // namespace ui
