#include "ui/foundation/FocusRing.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <cmath>

namespace ui::focusring {

namespace {

const char* const kWatched = "ui_focusRingWindow";
const char* const kShapeKind = "ui_focusShapeKind";
const char* const kShapeRadius = "ui_focusShapeRadius";
const char* const kPart = "ui_focusPart";
const char* const kPartKind = "ui_focusPartKind";
const char* const kPartRadius = "ui_focusPartRadius";
const char* const kNoRing = "ui_focusNoRing";

// Room around the control's edge for the gap, the ring and its soft edge.
constexpr int kOutset = 5;

GlassShape readShape(const QWidget* w, const char* kind, const char* radius, GlassShape fallback) {
  const QVariant k = w->property(kind);
  if (!k.isValid()) return fallback;
  return {static_cast<GlassShape::Kind>(k.toInt()), w->property(radius).toDouble()};
}

// The viewport of a scroll area: what lies in it never draws outside.
bool isScrolledColumn(const QWidget* w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
  return area != nullptr && area->viewport() == w;
}

// The ring itself: a widget laid over the control's parent, around the
// control (or its focused part), that takes no input.
class RingOverlay : public QWidget {
 public:
  explicit RingOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("focusRing"));
    markOverlay(this);
  }
  void setShape(const GlassShape& shape) {
    shape_ = shape;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint(p, QRectF(rect()).adjusted(kOutset, kOutset, -kOutset, -kOutset), shape_);
  }

 private:
  GlassShape shape_;
};

// Follows the focused control of the watched windows and keeps the ring
// around it while the keyboard is in use.
class Follower : public QObject {
 public:
  Follower() {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      control_ = now;
      place();
    });
    control_ = QApplication::focusWidget();
  }

  bool shownOn(const QWidget* control) const {
    return ring_ && ring_->isVisible() && control_ == control && control != nullptr;
  }
  bool placedByUser(const QWidget* control) const { return control != nullptr && userPlaced_ == control; }
  void markPlaced(QWidget* control) { userPlaced_ = control; }

  void place() {
    QWidget* control = control_;
    QWidget* parent = control != nullptr ? control->parentWidget() : nullptr;
    const bool wanted = keyboard_ && parent != nullptr && control->isVisible() &&
                        control->window()->property(kWatched).toBool() &&
                        // A container given the focus (the window's content) is no
                        // control, nor is a scrolled column: their controls take it.
                        control->focusPolicy() != Qt::NoFocus && qobject_cast<QScrollArea*>(control) == nullptr &&
                        !control->property(kNoRing).toBool();
    if (!wanted) {
      if (ring_) ring_->hide();
      return;
    }
    const QRect part = control->property(kPart).toRect();
    const bool onPart = part.isValid() && !part.isEmpty();
    const QRect edge = onPart ? part : control->rect();
    const GlassShape shape = onPart ? readShape(control, kPartKind, kPartRadius, GlassShape::rounded(5))
                                    : shapeOf(control);
    // Drawn in the nearest container with room for it around the control
    // (a control at the edge of its row would see its ring cut), never out
    // of a scrolled column.
    QWidget* host = parent;
    QRect around = QRect(control->mapTo(host, edge.topLeft()), edge.size()).adjusted(-kOutset, -kOutset, kOutset, kOutset);
    while (!host->rect().contains(around) && !host->isWindow() && host->parentWidget() != nullptr &&
           !isScrolledColumn(host)) {
      around.translate(host->pos());
      host = host->parentWidget();
    }
    if (!ring_ || ring_->parentWidget() != host) {
      if (ring_) {
        ring_->hide();
        ring_->deleteLater();
      }
      ring_ = new RingOverlay(host);
    }
    ring_->setShape(shape);
    ring_->setGeometry(around);
    ring_->raise();
    ring_->show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (!keyboard_) {
          keyboard_ = true;
          place();
        }
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (keyboard_) {
          keyboard_ = false;
          place();
        }
        // A click on the control that has the focus already places it there
        // as much as a click that brings it.
        if (watched->isWidgetType() && watched == QApplication::focusWidget()) {
          userPlaced_ = static_cast<QWidget*>(watched);
        }
        break;
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched->isWidgetType() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
             reason == Qt::ShortcutFocusReason)) {
          userPlaced_ = static_cast<QWidget*>(watched);
        }
        break;
      }
      case QEvent::Move:
      case QEvent::Resize:
        // The control, or a widget between it and the ring's host (a
        // scrolled column's content), moved: the ring follows.
        if (control_ != nullptr && (watched == control_ || carriesControl(watched))) place();
        break;
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ParentChange:
        if (watched == control_ && control_ != nullptr) place();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // Whether `watched` lies between the control and the widget its ring is
  // drawn in.
  bool carriesControl(QObject* watched) const {
    if (!ring_ || !ring_->isVisible() || !watched->isWidgetType()) return false;
    const auto* w = static_cast<QWidget*>(watched);
    const QWidget* host = ring_->parentWidget();
    return w != host && host != nullptr && host->isAncestorOf(w) && w->isAncestorOf(control_);
  }

  QPointer<QWidget> control_;
  QPointer<RingOverlay> ring_;
  QPointer<QWidget> userPlaced_;
  bool keyboard_ = false;
};

Follower* follower(bool make) {
  static QPointer<Follower> one;
  if (!one && make && qApp != nullptr) {
    one = new Follower;
    one->setParent(qApp);
  }
  return one;
}

}  // namespace

QColor color() { return {0x4C, 0xA6, 0xFF}; }

void paint(QPainter& painter, const QRectF& edge, const GlassShape& shape) {
  const double out = kGap + kWidth / 2;
  GlassShape grown = shape;
  if (grown.kind == GlassShape::Kind::roundedRect) grown.radius = shape.radius + out;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color(), kWidth));
  painter.drawPath(grown.path(edge.adjusted(-out, -out, out, out)));
  painter.restore();
}

void setShape(QWidget* control, const GlassShape& shape) {
  control->setProperty(kShapeKind, static_cast<int>(shape.kind));
  control->setProperty(kShapeRadius, shape.radius);
}

GlassShape shapeOf(const QWidget* control) {
  return readShape(control, kShapeKind, kShapeRadius, GlassShape::rounded(7));
}

void setPart(QWidget* control, const QRect& part, const GlassShape& shape) {
  control->setProperty(kPart, part);
  control->setProperty(kPartKind, static_cast<int>(shape.kind));
  control->setProperty(kPartRadius, shape.radius);
  if (Follower* f = follower(false); f != nullptr && QApplication::focusWidget() == control) f->place();
}

void setNoRing(QWidget* holder) { holder->setProperty(kNoRing, true); }

void watch(QWidget* window) {
  if (window == nullptr) return;
  window->window()->setProperty(kWatched, true);
  if (Follower* f = follower(true)) f->place();
}

bool shownOn(const QWidget* control) {
  const Follower* f = follower(false);
  return f != nullptr && f->shownOn(control);
}

bool placedByUser(const QWidget* control) {
  const Follower* f = follower(false);
  return f != nullptr && f->placedByUser(control);
}

void giveFocus(QWidget* control, Qt::FocusReason reason) {
  if (control == nullptr) return;
  control->setFocus(reason);
  // Also when it had the focus already (no focus event comes then).
  if (Follower* f = follower(true)) f->markPlaced(control);
}

}  // namespace ui::focusring
