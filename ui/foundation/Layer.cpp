#include "ui/foundation/Layer.hpp"

#include "ui/foundation/Glass.hpp"

#include <QBackingStore>
#include <QChildEvent>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace ui::layers {
namespace {

bool holdsForeignEffect(const QWidget* w);

// Changes that may call for another arrangement: a widget added, removed,
// given another parent, shown or hidden, a marker set, a layer dropped.
// Without one, an arrangement would find what the last one left, so the
// next arrangement (asked for before every frame) does nothing.
unsigned long long changes = 0;

class TreeWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ChildAdded:
      case QEvent::ChildRemoved:
        if (static_cast<QChildEvent*>(event)->child()->isWidgetType()) ++changes;
        break;
      case QEvent::ParentChange:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::DynamicPropertyChange:
        if (watched->isWidgetType()) ++changes;
        break;
      default:
        break;
    }
    return false;
  }
};

void watchTrees() {
  static QPointer<TreeWatch> watch;
  if (watch != nullptr || QCoreApplication::instance() == nullptr) return;
  watch = new TreeWatch;
  watch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
  ++changes;
}

// The layer of one widget. Qt hands the effect every repaint of the widget
// and its children; the effect draws them into a picture once and blends
// that picture afterwards.
//
// Knowing when the picture is out of date: each picture comes from
// sourcePixmap(), which Qt also files in QPixmapCache under the source's
// key, and Qt drops that entry whenever the widget or a child is marked
// dirty (an update, a repaint, a child shown, hidden, moved or resized).
// While the entry lives the picture is shared with the cache; once it is
// dropped the picture held here is no longer shared. A picture held alone
// is therefore redrawn. Every other way of losing the entry (the cache
// evicting it, a Qt that keeps no entry) only redraws more often, never
// shows a stale picture.
class LayerEffect : public QGraphicsEffect {
 public:
  explicit LayerEffect(QWidget* widget) : QGraphicsEffect(widget), widget_(widget) {
    // The pictures of a window's layers must fit beside Qt's own entries.
    static const bool roomy = [] {
      QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), 64 * 1024));
      return true;
    }();
    (void)roomy;
  }

  Counts counts;

 protected:
  void draw(QPainter* painter) override {
    QWidget* w = widget_;
    // Only a widget on screen (or shown for pictures) is told of its
    // children's updates: anything else is drawn anew each time.
    const bool keepable = w != nullptr && w->isVisible() && w->window()->backingStore() != nullptr &&
                          painter->worldTransform().type() <= QTransform::TxTranslate;
    const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    if (keepable && !picture_.isNull() && !picture_.isDetached() && size_ == w->size() &&
        picture_.devicePixelRatio() == dpr) {
      ++counts.kept;
      painter->drawPixmap(offset_, picture_);
      return;
    }
    // An effect has appeared inside since the layer was laid: the layer
    // goes (the next arrangement leaves this widget open).
    if (w != nullptr && holdsForeignEffect(w)) {
      QMetaObject::invokeMethod(
          w,
          [w] {
            if (dynamic_cast<LayerEffect*>(w->graphicsEffect()) == nullptr) return;
            w->setGraphicsEffect(nullptr);
            ++changes;
          },
          Qt::QueuedConnection);
    }
    // Always through a picture: Qt 6.4's drawSource() misplaces the widget
    // in QWidget::render() (drawn twice its offset away) and loses it at
    // other pixel ratios. A picture is kept only from the window's own
    // frames (inside QWidget::render(QPainter*) no layer can draw: the
    // children would paint through the caller's painter).
    QPoint at;
    QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
    painter->drawPixmap(at, picture);
    ++counts.drawn;
    if (keepable && painter->device() == w->window()->backingStore()->paintDevice()) {
      picture_ = std::move(picture);
      offset_ = at;
      size_ = w->size();
    } else {
      picture_ = QPixmap();
    }
  }

 private:
  QPointer<QWidget> widget_;
  QPixmap picture_;
  QPoint offset_;
  QSize size_;
};

LayerEffect* layerOf(const QWidget* widget) { return dynamic_cast<LayerEffect*>(widget->graphicsEffect()); }

// Whether a widget carries an effect other than a layer. Qt 6.4 draws an
// effect inside another one through a second painter on the same device,
// which fails: such a widget never lies inside a layer.
bool foreignEffect(const QWidget* w) {
  const QGraphicsEffect* e = w->graphicsEffect();
  return e != nullptr && e->isEnabled() && dynamic_cast<const LayerEffect*>(e) == nullptr;
}

bool holdsForeignEffect(const QWidget* w) {
  const QList<QWidget*> all = w->findChildren<QWidget*>();
  return std::any_of(all.begin(), all.end(), [](const QWidget* c) { return foreignEffect(c); });
}

bool isOverlay(const QWidget* w) { return w->property("ui_overlay").toBool(); }

// The widgets marked live (a few per screen), looked up at every
// arrangement without walking the whole window.
QHash<const QWidget*, Live>& liveWidgets() {
  static QHash<const QWidget*, Live> marked;
  return marked;
}

struct Arranger {
  QSet<const QWidget*> open;  // hold a surface, an effect or a live widget: no layer
  QSet<const QWidget*> surfaces;

  void walk(QWidget* parent) {
    for (QObject* o : parent->children()) {
      auto* child = qobject_cast<QWidget*>(o);
      if (child == nullptr || child->isWindow() || isOverlay(child) || foreignEffect(child)) continue;
      if (surfaces.contains(child)) {
        uncache(child);
        // A surface of the identity variant hands its backdrop to content
        // that lays glass itself: that content changes with every frame.
        if (static_cast<GlassSurface*>(child)->glass().variant == ZGlass::Variant::identity) {
          uncacheAll(child);
        } else {
          walk(child);
        }
      } else if (open.contains(child)) {
        uncache(child);
        walk(child);
      } else if (live(child) == Live::straight) {
        uncacheAll(child);
        uncache(child);
      } else {
        place(child);
      }
    }
  }

  void uncacheAll(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>()) uncache(c);
  }

  void place(QWidget* w) {
    if (w->graphicsEffect() != nullptr || w->isHidden()) return;
    // Layers laid inside it before (it held a live widget) go: a layer
    // never lies inside another.
    uncacheAll(w);
    w->setGraphicsEffect(new LayerEffect(w));
  }
};

}  // namespace

void cache(QWidget* widget) {
  if (widget != nullptr && widget->graphicsEffect() == nullptr) widget->setGraphicsEffect(new LayerEffect(widget));
}

void uncache(QWidget* widget) {
  if (widget != nullptr && layerOf(widget) != nullptr) widget->setGraphicsEffect(nullptr);
}

bool cached(const QWidget* widget) { return widget != nullptr && layerOf(widget) != nullptr; }

void setLive(QWidget* widget, Live how) {
  if (widget == nullptr) return;
  ++changes;
  if (how == Live::no) {
    liveWidgets().remove(widget);
    return;
  }
  if (!liveWidgets().contains(widget)) {
    QObject::connect(widget, &QObject::destroyed, [widget] { liveWidgets().remove(widget); });
  }
  liveWidgets().insert(widget, how);
}

Live live(const QWidget* widget) { return liveWidgets().value(widget, Live::no); }

Counts counts(const QWidget* widget) {
  const LayerEffect* layer = widget != nullptr ? layerOf(widget) : nullptr;
  return layer != nullptr ? layer->counts : Counts{};
}

void arrange(QWidget* top, const std::vector<GlassSurface*>& surfaces) {
  // What the last arrangement of each top widget was made of.
  struct Made {
    unsigned long long changes;
    std::vector<GlassSurface*> surfaces;
  };
  static QHash<const QWidget*, Made> made;
  watchTrees();
  const auto last = made.constFind(top);
  if (last != made.cend() && last->changes == changes && last->surfaces == surfaces) return;

  Arranger a;
  for (GlassSurface* s : surfaces) {
    a.surfaces.insert(s);
    for (const QWidget* w = s->parentWidget(); w != nullptr && w != top; w = w->parentWidget()) a.open.insert(w);
  }
  for (const QWidget* c : top->findChildren<QWidget*>()) {
    if (!foreignEffect(c)) continue;
    for (const QWidget* w = c->parentWidget(); w != nullptr && w != top; w = w->parentWidget()) a.open.insert(w);
  }
  for (auto it = liveWidgets().cbegin(); it != liveWidgets().cend(); ++it) {
    if (!top->isAncestorOf(it.key())) continue;
    for (const QWidget* w = it.key()->parentWidget(); w != nullptr && w != top; w = w->parentWidget()) a.open.insert(w);
  }
  a.walk(top);
  // The layers laid or taken away just now change nothing further.
  made.insert(top, Made{changes, surfaces});
}

}  // namespace ui::layers
