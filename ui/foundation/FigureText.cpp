/*
 * Lays out text with one fixed cell for digits, and offers it as free functions for painters and
 * as a label. Measuring and drawing both take the cell from digitCell(), so a width from
 * figureWidth() matches where drawFigures() puts the digits. The label measures itself with the
 * first and paints with the second.
 */
#include "ui/foundation/FigureText.hpp"

#include "ui/foundation/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Measured over 0 to 9 in the given font, so no digit is wider than its cell.
qreal digitCell(const QFontMetricsF& fm) {
  qreal widest = 0;
  for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1)) widest = std::max(widest, fm.horizontalAdvance(c));
  return widest;
}

}  // namespace

qreal figureWidth(const QFont& font, const QString& text) {
  const QFontMetricsF fm(font);
  const qreal cell = digitCell(fm);
  qreal width = 0;
  // With a cell of 8 and a space of 4, "1 140" is 4 × 8 + 4 = 36, the same as "9 999".
  for (QChar c : text) width += c.isDigit() ? cell : fm.horizontalAdvance(c);
  return width;
}

void drawFigures(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QFont& font,
                 const QString& text) {
  const QFontMetricsF fm(font);
  const qreal cell = digitCell(fm);
  const qreal width = figureWidth(font, text);
  // Left and top are the defaults when the alignment names no other side.
  qreal x = rect.left();
  if (alignment & Qt::AlignHCenter) x = rect.center().x() - width / 2;
  if (alignment & Qt::AlignRight) x = rect.right() - width;
  qreal baseline = rect.top() + fm.ascent();
  // Centres the ascent and descent together: with 12 and 4 around a centre of 10, the baseline is
  // 14 and the text spans 2 to 18.
  if (alignment & Qt::AlignVCenter) baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2;
  if (alignment & Qt::AlignBottom) baseline = rect.bottom() - fm.descent();
  painter.save();
  painter.setFont(font);
  // Runs of non-digits are drawn whole so their kerning stays.
  QString run;
  auto flush = [&] {
    if (run.isEmpty()) return;
    painter.drawText(QPointF(x, baseline), run);
    x += fm.horizontalAdvance(run);
    run.clear();
  };
  for (QChar c : text) {
    if (!c.isDigit()) {
      run += c;
      continue;
    }
    // The pending run must be drawn first, as it moves x to where this digit's cell begins.
    flush();
    const qreal advance = fm.horizontalAdvance(c);
    painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
    x += cell;
  }
  // Draws what follows the last digit, such as a unit.
  flush();
  painter.restore();
}

FigureLabel::FigureLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FigureLabel::setText(const QString& text) {
  if (text == text_) return;
  // Digits of equal width: a new figure usually takes the room of the old
  // one. The layouts around are asked again only when it does not (they
  // would set every neighbour's geometry again, and a neighbour set again
  // is drawn anew).
  const QSize before = sizeHint();
  // The old size must be taken before this line, since sizeHint() reads text_.
  text_ = text;
  if (sizeHint() != before) updateGeometry();
  update();
}

void FigureLabel::setColor(const QColor& color) {
  // The stored colour may differ from the one given, as it is adjusted to stay readable.
  color_ = theme::legible(color);
  update();
}

void FigureLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QSize FigureLabel::sizeHint() const {
  const QFontMetricsF fm(font());
  // Rounded up, so a fraction of a pixel does not cut the last character.
  return QSize(static_cast<int>(std::ceil(figureWidth(font(), text_))), static_cast<int>(std::ceil(fm.height())));
}

QSize FigureLabel::minimumSizeHint() const { return sizeHint(); }

void FigureLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(color_);
  drawFigures(p, QRectF(contentsRect()), alignment_, font(), text_);
}

}  // namespace ui
