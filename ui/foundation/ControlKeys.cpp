#include "ui/foundation/ControlKeys.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace ui::controlkeys {

namespace {

// Sees every key pressed in the application; presses the focused button on
// Return. The key goes on untouched when the rule does not apply.
class ReturnPresses : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) return false;
    // The focused control itself, not a parent the key was passed on to.
    auto* control = static_cast<QWidget*>(watched);
    if (!control->hasFocus() || !returnPresses(control)) return false;
    static_cast<QAbstractButton*>(control)->click();
    return true;
  }
};

}  // namespace

void install() {
  static QPointer<ReturnPresses> one;
  if (one || qApp == nullptr) return;
  one = new ReturnPresses;
  one->setParent(qApp);
  qApp->installEventFilter(one);
}

bool isToggle(const QWidget* control) {
  if (qobject_cast<const QCheckBox*>(control) != nullptr || qobject_cast<const QRadioButton*>(control) != nullptr) {
    return true;
  }
  const auto* button = qobject_cast<const QAbstractButton*>(control);
  if (button == nullptr || !button->isCheckable()) return false;
  // A checkable button of an exclusive group is one choice among others (a
  // segment): using it chooses it, it is no setting of its own.
  const QButtonGroup* group = button->group();
  return group == nullptr || !group->exclusive();
}

bool returnPresses(const QWidget* control) {
  const auto* button = qobject_cast<const QAbstractButton*>(control);
  if (button == nullptr || !button->isEnabled() || !button->isVisible() || isToggle(button)) return false;
  // In a dialog Qt's push buttons press on Return themselves.
  if (const auto* push = qobject_cast<const QPushButton*>(button); push != nullptr && (push->autoDefault() || push->isDefault())) {
    return false;
  }
  return true;
}

}  // namespace ui::controlkeys
