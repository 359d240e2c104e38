#pragma once
// The one confirmation before every removal. The screen words its message
// for the Trash ("… partent à la Corbeille. Tu peux les récupérer tant
// qu'elle n'est pas vidée."); when permanent deletion is on (read when the
// dialog opens) the title, the button and the message say so instead.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace ui {

struct ConfirmWording {
  QString title;
  QString message;
  QString confirm;  // the destructive button
  QString cancel;   // "Annuler"
};

// The wording of the dialog for a message worded for the Trash.
ConfirmWording confirmWording(const QString& message, bool permanentDelete);

// Attached to a screen: present() opens a window-modal message box over it
// (never blocking), "Annuler" the default and Escape button; the
// destructive button runs the action once; any other way out runs nothing.
class ConfirmModifier : public QObject {
  Q_OBJECT
 public:
  ConfirmModifier(QWidget* screen, std::function<void()> action);
  ~ConfirmModifier() override;
  // Opens the dialog with this message (worded for the Trash); a dialog
  // already open is left as it is.
  void present(const QString& message);
  bool isPresented() const { return !box_.isNull(); }
  QMessageBox* dialog() const { return box_; }
  void setAction(std::function<void()> action) { action_ = std::move(action); }

 signals:
  void presentedChanged(bool presented);

 private:
  QWidget* screen_;
  std::function<void()> action_;
  QPointer<QMessageBox> box_;
};

}  // namespace ui
