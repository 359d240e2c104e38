#pragma once
// The one look of a button that starts a removal while a removal is under
// way: from the start of a batch until the scan that follows it is
// published (the state object's `removing`), the button is disabled and
// the busy spinner is drawn in place of its own look. A button that shows
// the progress reads "<n> / <total>" beside the spinner once the batch has
// run for a second.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

class QAbstractButton;
class QEvent;
class QFont;
class QPainter;
class QPushButton;
class QRect;
class Store;
struct RemovalProgress;

namespace ui {

// "<n> / <total>"; numbers of four digits and more are grouped by three with
// a no-break space ("1 140 / 65 655").
QString removalProgressText(const RemovalProgress& progress);

// The busy look of a button with a face, drawn at `rect`: the face of `face`
// (its style sheet) as when it is off, the spinner at `step` and `text`
// beside it, full white when it is the count. Also for lists that paint
// their buttons.
void paintBusyButton(QPainter& painter, const QPushButton* face, const QRect& rect, const QString& text, bool counting,
                     int step);
// The width such a button takes while busy with `title` in `font`, with room
// for the widest count of a batch of `total` when it shows the count.
int busyButtonWidth(const QFont& font, const QString& title, std::optional<std::int64_t> total);

class RemovalBusy : public QObject {
  Q_OBJECT
 public:
  // Follows the state object for `button`; the helper belongs to the button.
  // Every button that starts a removal goes through here.
  static RemovalBusy* attach(Store& store, QAbstractButton* button, bool showsProgress = false);
  // The helper of `button`, or none.
  static RemovalBusy* of(const QAbstractButton* button);

  // Whether the screen lets the button be used (something is chosen…);
  // takes the place of setEnabled for the button.
  void setAllowed(bool allowed);
  bool allowed() const { return allowed_; }
  // A screen's own scan after a removal, of a list the state object does
  // not hold, is under way: the button stays busy until it is in.
  void setHeld(bool held);
  // Whether this button is the one that shows how far the batch has gone.
  void setShowsProgress(bool shows);

  // The button is in its busy look (and disabled).
  bool busy() const;
  // The text drawn beside the spinner now: the progress when shown, else
  // the button's own text.
  QString shownText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RemovalBusy(Store& store, QAbstractButton* button, bool showsProgress);
  // Brings the enabled state, the room and the spinner's turning in line.
  void sync();
  void syncSpinner();
  void paintBusy();
  // The width the busy look needs on a button with a face.
  int busyWidth() const;

  QAbstractButton* button_;
  QPointer<Store> store_;
  bool allowed_ = true;
  bool held_ = false;
  bool showsProgress_ = false;
  bool widened_ = false;
  int ownMinimumWidth_ = 0;
  int step_ = 0;
  QTimer spinner_;
};

}  // namespace ui
