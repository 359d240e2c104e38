/*
 * Paints the whole gauge by hand inside a plain button, which supplies the click, the focus and
 * the keyboard. Nothing is cached: the text and the bar are computed from the store's current
 * snapshot at every paint and size request, and a new snapshot only asks for both again. The size
 * hint and the painting share the same constants and fonts, so a change to the row's layout must
 * be made in both.
 */
#include "ui/foundation/DiskGauge.hpp"

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {
constexpr int kPadding = 10;
constexpr int kSpacing = 5;
constexpr int kSymbol = 14;
constexpr int kBar = 6;
constexpr int kGap = 6;  // between the row's items

// Caption, bold.
QFont titleFont() {
  QFont f = theme::font(theme::TextStyle::caption);
  f.setWeight(QFont::Bold);
  return f;
}
QFont figureFont() { return theme::font(theme::TextStyle::caption); }
}  // namespace

// `store` is read at every paint, so it must outlive the gauge.
DiskGauge::DiskGauge(Store& store, QWidget* parent) : QAbstractButton(parent), store_(store) {
  setCursor(Qt::PointingHandCursor);
  // Repaints when the pointer enters or leaves; the hover background in paintEvent depends on it.
  setAttribute(Qt::WA_Hover);
  // Reached by Tab (Space opens the storage screen); a click leaves the
  // focus where it was.
  setFocusPolicy(Qt::TabFocus);
  // The same radius of 10 as the hover background, so the focus ring runs parallel to it.
  focusring::setShape(this, GlassShape::rounded(10));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The free text may change width with a new sample, so the layout is asked again as well as the
  // paint.
  connect(&store_, &Store::snapshotChanged, this, [this] {
    updateGeometry();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] { store_.setSection(Section::storage); });
}

double DiskGauge::usedFraction(const monitor::SystemSnapshot& snapshot) {
  // Avoids a division by zero. Otherwise 125 free of 500 gives 1 - 0.25 = 0.75, and a free figure
  // above the total gives a negative value that the clamp brings to 0.
  if (snapshot.diskTotal <= 0) return 0;
  const double used = 1.0 - static_cast<double>(snapshot.diskFree) / static_cast<double>(snapshot.diskTotal);
  if (!std::isfinite(used)) return 0;
  return std::clamp(used, 0.0, 1.0);
}

QColor DiskGauge::barTint(double fraction) {
  // Strictly above: exactly 0.85 is still indigo.
  return theme::named(fraction > kWarning ? Named::orange : Named::indigo);
}

QString DiskGauge::freeText() const {
  return qs(Files::byteFormatter(store_.snapshot().diskFree)) + QStringLiteral(" libres");
}

double DiskGauge::fraction() const { return usedFraction(store_.snapshot()); }

QSize DiskGauge::sizeHint() const {
  const QFontMetricsF title(titleFont());
  // The gap is counted twice between the title and the figure, one more than paintEvent keeps, so
  // at this width the title is not cut.
  const double row = kSymbol + kGap + title.horizontalAdvance(QStringLiteral("Stockage")) + kGap * 2 +
                     figureWidth(figureFont(), freeText());
  const double rowHeight = std::max<double>(kSymbol, QFontMetricsF(figureFont()).height());
  return QSize(static_cast<int>(std::ceil(row)) + 2 * kPadding,
               static_cast<int>(std::ceil(rowHeight)) + kSpacing + kBar + 2 * kPadding);
}

// Narrower than the hint, since the title can be elided; the height cannot give way. At 120 wide,
// 100 remain inside the padding.
QSize DiskGauge::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void DiskGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) {
    QPainterPath hover;
    hover.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(hover, theme::white(0.05));
  }
  const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const double rowHeight = std::max<double>(kSymbol, QFontMetricsF(figureFont()).height());
  const QRectF row(inner.left(), inner.top(), inner.width(), rowHeight);

  const QPixmap symbol = symbols::pixmap(QStringLiteral("internaldrive.fill"), kSymbol, theme::named(Named::indigo),
                                         devicePixelRatioF());
  p.drawPixmap(QPointF(row.left(), row.center().y() - kSymbol / 2.0), symbol);

  const QString free = freeText();
  // The free text reserves at most half of the row and the title gets what is left. In a row of
  // 100 with a long figure: 50 for the figure, then 50 - 6 - 20 = 24 for the title.
  const double freeWidth = std::min<double>(figureWidth(figureFont(), free), row.width() / 2);
  const QRectF freeRect(row.right() - freeWidth, row.top(), freeWidth, row.height());
  p.setPen(theme::white(theme::kSecondary));
  drawFigures(p, freeRect, Qt::AlignRight | Qt::AlignVCenter, figureFont(), free);

  const double titleLeft = row.left() + kSymbol + kGap;
  // Held at 0, as a very narrow gauge would otherwise give a negative width.
  const QRectF titleRect(titleLeft, row.top(), std::max(0.0, freeRect.left() - kGap - titleLeft), row.height());
  p.setFont(titleFont());
  p.setPen(Qt::white);
  const QString title = QFontMetricsF(titleFont()).elidedText(QStringLiteral("Stockage"), Qt::ElideRight, titleRect.width());
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

  // The determinate bar of the used fraction.
  const QRectF track(inner.left(), row.bottom() + kSpacing, inner.width(), kBar);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, kBar / 2.0, kBar / 2.0);
  p.fillPath(trackPath, theme::white(0.12));
  const double used = fraction();
  if (used > 0) {
    QPainterPath fill;
    // At least as wide as it is high, so the rounded ends keep their shape: 1% of a 100-pixel
    // track is drawn 6 wide, not 1. An empty disk draws no fill at all.
    const QRectF filled(track.left(), track.top(), std::max(kBar * 1.0, track.width() * used), kBar);
    fill.addRoundedRect(filled, kBar / 2.0, kBar / 2.0);
    p.fillPath(fill, barTint(used));
  }
}

}  // namespace ui
