#pragma once
// The glass look. There is no native glass here, so every surface takes the
// fallback road: a material (a translucent fill, over the blurred aurora
// where the surface lies on it), the optional tint, the content, and a thin
// light rim above the content. Glass-styled buttons are style sheets.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace ui {

struct ZGlass {
  enum class Variant : std::uint8_t { regular = 0, clear = 1, identity = 2 };
  Variant variant = Variant::regular;
  std::optional<QColor> tint;  // laid into the glass as given (callers fade it)
  bool interactive = false;    // changes nothing on this road

  static ZGlass regular(std::optional<QColor> tint = std::nullopt, bool interactive = false) {
    return ZGlass{Variant::regular, tint, interactive};
  }
};

// The outline of a glass surface.
struct GlassShape {
  enum class Kind { roundedRect, capsule, circle };
  Kind kind = Kind::roundedRect;
  double radius = 0;

  static GlassShape rounded(double radius) { return {Kind::roundedRect, radius}; }
  static GlassShape capsule() { return {Kind::capsule, 0}; }
  static GlassShape circle() { return {Kind::circle, 0}; }
  QPainterPath path(const QRectF& rect) const;
};

namespace glass {

inline constexpr double kRimWidth = 0.6;
inline constexpr double kRimOpacity = 0.22;

// The material and the tint, behind the content. `backdrop` is the blurred
// picture under the surface (its size is the rect's), when it lies on the
// aurora; without it the fill is more opaque.
void paintMaterial(QPainter& painter, const QRectF& rect, const ZGlass& glass, const GlassShape& shape,
                   const QImage* backdrop = nullptr);
// The rim, above the content.
void paintRim(QPainter& painter, const QRectF& rect, const GlassShape& shape);

}  // namespace glass

// A widget decorated with glass: the content fills it (no margins), the
// material and tint are painted behind it, the rim by an overlay above it
// that takes no input. Of the identity variant it draws nothing and only
// keeps the blurred picture under it, for content that lays glass itself.
class GlassSurface : public QWidget {
  Q_OBJECT
 public:
  GlassSurface(QWidget* content, const ZGlass& glass, const GlassShape& shape, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }
  const ZGlass& glass() const { return glass_; }
  void setTint(std::optional<QColor> tint);
  // The blurred picture under the surface, or none.
  void setBackdrop(const QImage& backdrop);
  const QImage& backdrop() const { return backdrop_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> content_;
  ZGlass glass_;
  GlassShape shape_;
  QImage backdrop_;
  QWidget* rim_ = nullptr;
};

// The decoration: `content` itself for the identity variant, else a new
// surface holding it.
QWidget* zGlassEffect(QWidget* content, const ZGlass& glass, const GlassShape& shape);

// Style sheets for one button or a whole container (a button with a style
// sheet of its own keeps it): bordered glass, and prominent filled with a
// tint (the accent blue unless the caller sets one with setButtonTint).
QString zGlassButton();
QString zGlassProminentButton(const QColor& tint = QColor(0x0A, 0x84, 0xFF));
// A coloured text on a glass button (a destructive red), made legible on
// the button's face over the window's brightest surface.
QColor glassButtonText(const QColor& color);
// The prominent style filled with `tint`, set on a button or a container.
void setButtonTint(QWidget* widget, const QColor& tint);

// Marks a widget as a declared overlay: it may cover its siblings (the
// layout audit of the tests skips it).
void markOverlay(QWidget* widget);

}  // namespace ui
