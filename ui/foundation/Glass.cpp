#include "ui/foundation/Glass.hpp"

#include "ui/foundation/Theme.hpp"

#include <QChildEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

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

void paintMaterial(QPainter& painter, const QRectF& rect, const ZGlass& glass, const GlassShape& shape,
                   const QImage* backdrop) {
  if (glass.variant == ZGlass::Variant::identity) return;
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

void paintRim(QPainter& painter, const QRectF& rect, const GlassShape& shape) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme::white(kRimOpacity), kRimWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape.path(rect));
  painter.restore();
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
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    glass::paintRim(p, QRectF(rect()), shape_);
  }

 private:
  GlassShape shape_;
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

void GlassSurface::setBackdrop(const QImage& backdrop) {
  backdrop_ = backdrop;
  update();
}

void GlassSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  glass::paintMaterial(p, QRectF(rect()), glass_, shape_, backdrop_.isNull() ? nullptr : &backdrop_);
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
