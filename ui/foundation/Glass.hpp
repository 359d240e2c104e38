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
#include <functional>
#include <memory>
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

// The blurred aurora under a whole window, kept small: `picture` (opaque,
// premultiplied) covers the window at `scaleX` × `scaleY` window pixels per
// pixel, less `pad` pixels of margin on every side; `generation` changes
// with each new picture.
struct GlassBackdrop {
  QImage picture;
  double scaleX = 1;
  double scaleY = 1;
  int pad = 0;
  unsigned long long generation = 0;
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
// The material of a surface of `size` (window pixels) at `at` in the window
// over the blurred aurora, drawn into `out` (reused when it has the right
// size) at the device pixel ratio `dpr`, as paintMaterial draws it with the
// backdrop under it; `mask` holds the coverage of the surface's outline
// (alpha, same pixel size; none: no mask). Of the identity variant it is
// the blurred aurora alone. Plain arithmetic on the interface thread: no
// painter, so no work is handed to Qt's thread pool.
void materialInto(QImage& out, const GlassBackdrop& backdrop, QPoint at, QSize size, qreal dpr, const ZGlass& glass,
                  const QImage& mask);
// The outline's coverage at `size` × `dpr` pixels, in the alpha channel.
QImage outlineMask(QSize size, qreal dpr, const GlassShape& shape);

// Pictures drawn once and blended afterwards. A fill or a stroke along a
// large outline is spread by the painter over Qt's thread pool; a picture
// laid as it is (no scaling) is blended on this thread. `key` names what
// the picture holds (its size included); `draw` makes it when none is kept.
QImage keptPicture(const QString& key, const std::function<QImage()>& draw);
// Lays `picture` (or its part `source`, in its pixels) with that part's
// top-left at `at`, in strips a few lines high: blended on this thread
// whatever the clip.
void drawInStrips(QPainter& painter, QPointF at, const QImage& picture, const QRect& source = QRect());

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
  // The blurred aurora of the window the surface lies at `at` in, or none.
  void setBackdrop(std::shared_ptr<const GlassBackdrop> backdrop, QPoint at);
  bool hasBackdrop() const { return backdrop_ != nullptr; }
  // The blurred aurora under the surface at its size (no material over
  // it), or an empty picture; for content that lays glass itself.
  const QImage& backdrop() const;
  // The blurred aurora of the window and where the surface lies on it
  // (none: not on the aurora).
  const GlassBackdrop* backdropSource() const { return backdrop_.get(); }
  QPoint backdropAt() const { return at_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> content_;
  ZGlass glass_;
  GlassShape shape_;
  std::shared_ptr<const GlassBackdrop> backdrop_;
  QPoint at_;
  // The material as last drawn, and what it was drawn for.
  QImage material_;
  QImage mask_;
  unsigned long long materialGeneration_ = ~0ull;
  QPoint materialAt_;
  std::optional<QColor> materialTint_;
  mutable QImage under_;
  mutable unsigned long long underGeneration_ = ~0ull;
  mutable QPoint underAt_;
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
