#include "ui/foundation/Glass.hpp"

#include "ui/foundation/Theme.hpp"

#include <QChildEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

QPainterPath GlassShape::path(const QRectF& rect) const {
  QPainterPath p;
  switch (kind) {
    case Kind::roundedRect: {
      const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
      p.addRoundedRect(rect, r, r);
      break;
    }
    case Kind::capsule: {
      const double r = std::min(rect.width(), rect.height()) / 2;
      p.addRoundedRect(rect, r, r);
      break;
    }
    case Kind::circle: {
      const double d = std::min(rect.width(), rect.height());
      p.addEllipse(QRectF(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
      break;
    }
  }
  return p;
}

namespace glass {
namespace {

// Set while a kept picture is being drawn: its fills and strokes are drawn
// straight.
thread_local bool keeping = false;

struct Keeping {
  Keeping() { keeping = true; }
  ~Keeping() { keeping = false; }
  Keeping(const Keeping&) = delete;
  Keeping& operator=(const Keeping&) = delete;
};

// Whether a picture of `rect` can be laid as it is: the painter only moves
// (no scale, no rotation), blends over, and `rect` lies on whole pixels.
bool laidAsItIs(const QPainter& painter, const QRectF& rect) {
  if (keeping || painter.device() == nullptr || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return false;
  }
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate) return false;
  const QPointF at = t.map(rect.topLeft());
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  return whole(at.x()) && whole(at.y()) && whole(rect.width()) && whole(rect.height()) && !rect.isEmpty();
}

QString shapeKey(const GlassShape& shape) { return QStringLiteral("%1:%2").arg(int(shape.kind)).arg(shape.radius); }

void fillMaterial(QPainter& painter, const QRectF& rect, const ZGlass& glass, const GlassShape& shape,
                  const QImage* backdrop) {
  // The clear glass lets about three times as much through.
  const double strength = glass.variant == ZGlass::Variant::clear ? 1.0 / 3 : 1.0;
  const QPainterPath outline = shape.path(rect);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (backdrop != nullptr && !backdrop->isNull()) {
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.drawImage(rect, *backdrop);
    painter.setClipping(false);
    painter.setBrush(QColor::fromRgbF(22 / 255.f, 22 / 255.f, 28 / 255.f, static_cast<float>(0.42 * strength)));
    painter.drawPath(outline);
    painter.setBrush(theme::white(0.06 * strength));
    painter.drawPath(outline);
  } else {
    painter.setBrush(QColor::fromRgbF(34 / 255.f, 34 / 255.f, 42 / 255.f, static_cast<float>(0.78 * strength)));
    painter.drawPath(outline);
  }
  if (glass.tint) {
    painter.setBrush(*glass.tint);
    painter.drawPath(outline);
  }
  painter.restore();
}

void strokeRim(QPainter& painter, const QRectF& rect, const GlassShape& shape) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme::white(kRimOpacity), kRimWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape.path(rect));
  painter.restore();
}

}  // namespace

namespace {

// A rounded rectangle taller than its corners is kept as its top corners,
// a block of kMiddle lines of its straight part (all alike) and its bottom
// corners: one picture serves every height, so a card of a new height
// costs no new picture.
constexpr int kMiddle = 64;

// Lays the picture of a rounded rectangle `height` lines high at `at`: its
// first `cap` lines, its middle block as many times as the height needs,
// and its last `cap` lines; of the middle only the columns of `sides` when
// given (the rest of those lines is empty).
void layThreeParts(QPainter& painter, QPointF at, const QImage& picture, int cap, int height,
                   const std::vector<QRect>& sides = {}) {
  const int w = picture.width();
  drawInStrips(painter, at, picture, QRect(0, 0, w, cap));
  for (int y = cap; y < height - cap; y += kMiddle) {
    const int lines = std::min(kMiddle, height - cap - y);
    if (sides.empty()) {
      drawInStrips(painter, at + QPointF(0, y), picture, QRect(0, cap, w, lines));
    } else {
      for (const QRect& side : sides) {
        drawInStrips(painter, at + QPointF(side.left(), y), picture, QRect(side.left(), cap, side.width(), lines));
      }
    }
  }
  drawInStrips(painter, at + QPointF(0, height - cap), picture, QRect(0, picture.height() - cap, w, cap));
}

}  // namespace

void paintMaterial(QPainter& painter, const QRectF& rect, const ZGlass& glass, const GlassShape& shape,
                   const QImage* backdrop) {
  if (glass.variant == ZGlass::Variant::identity) return;
  const bool plain = backdrop == nullptr || backdrop->isNull();
  if (!plain || !laidAsItIs(painter, rect)) {
    fillMaterial(painter, rect, glass, shape, backdrop);
    return;
  }
  // Without a backdrop the material is the same wherever it lies: drawn
  // once per size (per width for a tall rounded rectangle), shape and tint.
  const int w = int(std::lround(rect.width())), h = int(std::lround(rect.height()));
  const int cap = static_cast<int>(std::ceil(shape.radius)) + 1;
  const bool parts = shape.kind == GlassShape::Kind::roundedRect && shape.radius <= w / 2.0 && h > 2 * cap + kMiddle;
  const QSize size(w, parts ? 2 * cap + kMiddle : h);
  const QString key = QStringLiteral("material %1x%2 %3 %4 %5")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(shapeKey(shape))
                          .arg(int(glass.variant))
                          .arg(glass.tint ? QString::number(glass.tint->rgba64(), 16) : QStringLiteral("-"));
  const QImage picture = keptPicture(key, [&] {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    const Keeping guard;
    fillMaterial(q, QRectF(QPointF(0, 0), QSizeF(size)), glass, shape, nullptr);
    return image;
  });
  if (parts) {
    layThreeParts(painter, rect.topLeft(), picture, cap, h);
  } else {
    drawInStrips(painter, rect.topLeft(), picture);
  }
}

void paintRim(QPainter& painter, const QRectF& rect, const GlassShape& shape) {
  if (!laidAsItIs(painter, rect)) {
    strokeRim(painter, rect, shape);
    return;
  }
  // The stroke spreads a pixel past the outline: the picture has a pixel
  // of margin all round, and only the bands along the edges where the rim
  // lies are laid.
  const int w = int(std::lround(rect.width())), h = int(std::lround(rect.height()));
  const double round = shape.kind == GlassShape::Kind::roundedRect ? shape.radius : std::min(w, h) / 2.0;
  const int band = static_cast<int>(std::ceil(std::min({round, w / 2.0, h / 2.0}) + 2)) + 1;
  const int pw = w + 2, ph = h + 2;
  const bool parts = shape.kind == GlassShape::Kind::roundedRect && shape.radius <= w / 2.0 &&
                     ph > 2 * band + kMiddle && 2 * band < pw;
  const int drawnHeight = parts ? 2 * band + kMiddle - 2 : h;
  const QString key = QStringLiteral("rim %1x%2 %3").arg(w).arg(drawnHeight).arg(shapeKey(shape));
  const QImage picture = keptPicture(key, [&] {
    QImage image(w + 2, drawnHeight + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    const Keeping guard;
    strokeRim(q, QRectF(1, 1, w, drawnHeight), shape);
    return image;
  });
  const QPointF at = rect.topLeft() - QPointF(1, 1);
  if (parts) {
    layThreeParts(painter, at, picture, band, ph, {QRect(0, 0, band, 1), QRect(pw - band, 0, band, 1)});
    return;
  }
  if (shape.kind == GlassShape::Kind::circle || 2 * band >= std::min(pw, ph)) {
    drawInStrips(painter, at, picture);
    return;
  }
  for (const QRect& r : {QRect(0, 0, pw, band), QRect(0, ph - band, pw, band), QRect(0, band, band, ph - 2 * band),
                         QRect(pw - band, band, band, ph - 2 * band)}) {
    drawInStrips(painter, at + QPointF(r.topLeft()), picture, r);
  }
}

}  // namespace glass

namespace {

class Rim : public QWidget {
 public:
  Rim(const GlassShape& shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    markOverlay(this);
  }

 protected:
  // The rim is drawn once per size into a picture; each frame blends only
  // the bands along the edges where it lies (a stroke around a large
  // outline would be spread over Qt's thread pool on every frame).
  void paintEvent(QPaintEvent*) override {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != dpr) {
      picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      picture_.fill(Qt::transparent);
      QPainter q(&picture_);
      q.scale(dpr, dpr);
      glass::paintRim(q, QRectF(rect()), shape_);
      q.end();
      picture_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    const double round = shape_.kind == GlassShape::Kind::roundedRect ? shape_.radius : std::min(width(), height()) / 2.0;
    const int band = static_cast<int>(std::ceil(std::min({round, width() / 2.0, height() / 2.0}) + 2));
    if (shape_.kind == GlassShape::Kind::circle || 2 * band >= std::min(width(), height())) {
      p.drawImage(QPointF(0, 0), picture_);
      return;
    }
    for (const QRect& r : {QRect(0, 0, width(), band), QRect(0, height() - band, width(), band),
                           QRect(0, band, band, height() - 2 * band), QRect(width() - band, band, band, height() - 2 * band)}) {
      p.drawImage(r, picture_, QRectF(r.topLeft() * dpr, r.size() * dpr));
    }
  }

 private:
  GlassShape shape_;
  QImage picture_;
};

}  // namespace

GlassSurface::GlassSurface(QWidget* content, const ZGlass& glass, const GlassShape& shape, QWidget* parent)
    : QWidget(parent), content_(content), glass_(glass), shape_(shape) {
  setAttribute(Qt::WA_NoSystemBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (content != nullptr) {
    layout->addWidget(content);
    setSizePolicy(content->sizePolicy());
  }
  if (glass.variant == ZGlass::Variant::identity) return;
  rim_ = new Rim(shape, this);
  rim_->raise();
}

void GlassSurface::setTint(std::optional<QColor> tint) {
  glass_.tint = tint;
  update();
}

void GlassSurface::setBackdrop(std::shared_ptr<const GlassBackdrop> backdrop, QPoint at) {
  if (backdrop == backdrop_ && at == at_) return;
  backdrop_ = std::move(backdrop);
  at_ = at;
  update();
}

const QImage& GlassSurface::backdrop() const {
  if (backdrop_ == nullptr) {
    under_ = QImage();
    return under_;
  }
  if (under_.size() != size() || underGeneration_ != backdrop_->generation || underAt_ != at_) {
    glass::materialInto(under_, *backdrop_, at_, size(), 1.0, ZGlass{ZGlass::Variant::identity, std::nullopt, false},
                        QImage());
    underGeneration_ = backdrop_->generation;
    underAt_ = at_;
  }
  return under_;
}

void GlassSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (backdrop_ == nullptr || glass_.variant == ZGlass::Variant::identity) {
    glass::paintMaterial(p, QRectF(rect()), glass_, shape_);
    return;
  }
  // The material over the blurred aurora, composed again only when the
  // aurora, the place, the size or the tint changed.
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (mask_.size() != pixels) mask_ = glass::outlineMask(size(), dpr, shape_);
  if (material_.size() != pixels || materialGeneration_ != backdrop_->generation || materialAt_ != at_ ||
      materialTint_ != glass_.tint) {
    glass::materialInto(material_, *backdrop_, at_, size(), dpr, glass_, mask_);
    materialGeneration_ = backdrop_->generation;
    materialAt_ = at_;
    materialTint_ = glass_.tint;
  }
  glass::drawMaterial(p, QPointF(0, 0), material_);
}

void GlassSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (rim_ == nullptr) return;
  rim_->setGeometry(rect());
  rim_->raise();
}

bool GlassSurface::event(QEvent* event) {
  // A child added later still lies under the rim.
  if (event->type() == QEvent::ChildAdded && rim_ != nullptr) {
    auto* added = static_cast<QChildEvent*>(event)->child();
    if (added != rim_) QMetaObject::invokeMethod(rim_, &QWidget::raise, Qt::QueuedConnection);
  }
  return QWidget::event(event);
}

QWidget* zGlassEffect(QWidget* content, const ZGlass& glass, const GlassShape& shape) {
  if (glass.variant == ZGlass::Variant::identity) return content;
  return new GlassSurface(content, glass, shape);
}

QString zGlassButton() {
  return QStringLiteral(
      "QPushButton, QToolButton {"
      " background-color: rgba(255, 255, 255, 31); border: 1px solid rgba(255, 255, 255, 46);"
      " border-radius: 7px; color: white; padding: 3px 12px; }"
      "QPushButton:hover, QToolButton:hover { background-color: rgba(255, 255, 255, 43); }"
      "QPushButton:pressed, QToolButton:pressed { background-color: rgba(255, 255, 255, 56); }"
      "QPushButton:disabled, QToolButton:disabled {"
      " color: rgba(255, 255, 255, 90); background-color: rgba(255, 255, 255, 15);"
      " border-color: rgba(255, 255, 255, 26); }");
}

namespace {

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

QString zGlassProminentButton(const QColor& tint) {
  // The face and its text follow the theme's legibility rule: dark text on
  // a light tint, white on a deep one.
  const QColor face = theme::filled(tint);
  const QColor text = theme::textOn(face);
  QColor pressed = face.darker(125);
  QColor faint = face;
  faint.setAlphaF(0.4f);
  return QStringLiteral(
             "QPushButton, QToolButton {"
             " background-color: %1; border: 1px solid transparent;"
             " border-radius: 7px; color: %4; padding: 3px 12px; }"
             "QPushButton:hover, QToolButton:hover { background-color: %1; }"
             "QPushButton:pressed, QToolButton:pressed { background-color: %2; color: %5; }"
             "QPushButton:disabled, QToolButton:disabled {"
             " color: rgba(255, 255, 255, 110); background-color: %3; border-color: transparent; }")
      .arg(rgba(face), rgba(pressed), rgba(faint), rgba(text), rgba(theme::textOn(pressed)));
}

QColor glassButtonText(const QColor& color) {
  // The face of zGlassButton(): white at 31/255 over what lies behind it.
  return theme::legible(color, theme::over(theme::white(31 / 255.0), theme::brightestSurface()));
}

void setButtonTint(QWidget* widget, const QColor& tint) { widget->setStyleSheet(zGlassProminentButton(tint)); }

void markOverlay(QWidget* widget) { widget->setProperty("ui_overlay", true); }

}  // namespace ui
