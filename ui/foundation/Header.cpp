#include "ui/foundation/Header.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr int kHeaderIcon = 64;
constexpr int kHeaderSymbol = 30;

// The disc's glow, composed once: the disc does not change, so neither
// does its glow. Qt keeps the disc's picture until the disc is repainted
// (the same pixmap is handed back until then); the glow and the disc are
// composed from it once and laid as they are on every frame (blurring
// anew each frame woke Qt's thread pool).
class KeptGlow : public QGraphicsDropShadowEffect {
 public:
  using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
    if (source.isNull()) return;
    if (source.cacheKey() != sourceKey_ || offset != offset_ || glow_.isNull()) {
      QImage composed(source.size(), QImage::Format_ARGB32_Premultiplied);
      composed.setDevicePixelRatio(source.devicePixelRatio());
      composed.fill(Qt::transparent);
      QPainter q(&composed);
      // The effect draws at the device's coordinates: the window of the
      // picture's painter is put where the source lies.
      q.setWindow(QRect(offset, source.size()));
      q.setViewport(QRect(QPoint(0, 0), source.size()));
      QGraphicsDropShadowEffect::draw(&q);
      q.end();
      glow_ = std::move(composed);
      sourceKey_ = source.cacheKey();
      offset_ = offset;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    glass::drawInStrips(*painter, offset, glow_);
    painter->restore();
  }

 private:
  QImage glow_;
  qint64 sourceKey_ = 0;
  QPoint offset_;
};

// The header's disc: tinted glass and the white symbol.
class HeaderIcon : public QWidget {
 public:
  HeaderIcon(Section section, QWidget* parent) : QWidget(parent), section_(section) {
    setFixedSize(kHeaderIcon, kHeaderIcon);
    auto* glow = new KeptGlow(this);
    glow->setColor(theme::faded(theme::tint(sections::tint(section)), 0.5));
    glow->setBlurRadius(36);  // the design's radius 18
    glow->setOffset(0, 0);
    setGraphicsEffect(glow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZGlass glass = ZGlass::regular(theme::faded(theme::tint(sections::tint(section_)), 0.55));
    glass::paintMaterial(p, QRectF(rect()), glass, GlassShape::circle());
    const QPixmap symbol = symbols::pixmap(qs(sections::icon(section_)), kHeaderSymbol, Qt::white, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - kHeaderSymbol) / 2.0, (height() - kHeaderSymbol) / 2.0), symbol);
    glass::paintRim(p, QRectF(rect()), GlassShape::circle());
  }

 private:
  Section section_;
};

}  // namespace

Header::Header(Section section, const QString& subtitle, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  // Room for the disc's glow.
  row->setContentsMargins(10, 10, 0, 10);
  row->setSpacing(18);
  row->addWidget(new HeaderIcon(section, this), 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* title = new ElidedLabel(qs(sections::title(section)), Qt::ElideRight, this);
  title->setFont(theme::font(34, QFont::Bold, true));
  setTextColor(title, Qt::white);
  subtitle_ = new WrapLabel(subtitle, this);
  subtitle_->setFont(theme::font(theme::TextStyle::body));
  setTextColor(subtitle_, theme::white(0.7));
  column->addWidget(title);
  column->addWidget(subtitle_);
  row->addLayout(column, 1);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void Header::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

}  // namespace ui
