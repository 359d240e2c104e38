/*
 * Plain-text labels that cut one line or wrap sentences, with helpers for their text and colour. A
 * one-line label compares its current text, font, width and similar inputs with those of the kept
 * shaping at each paint, and shapes again only on a difference. Setters therefore need no
 * invalidation of their own, just a repaint. The colour stays outside the kept shaping: it is read
 * from the palette at each paint.
 */
#include "ui/foundation/Labels.hpp"

#include "ui/foundation/Theme.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace ui {

// The shown text, cut and shaped once, and what it was made for. It is
// drawn as QPainter::drawText draws one line in a rectangle (the same line
// at the same place), without shaping it again.
struct ElidedLabel::Shaped {
  QString text;
  QFont font;       // the label's
  QFont drawnFont;  // the painter's (tied to its device)
  int dpi = 0;
  int width = -1;
  Qt::TextElideMode mode = Qt::ElideRight;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QString shown;
  // Empty when the painter's own road draws the text: another direction,
  // lines or decorations.
  QTextLayout layout;
  // False sends the paint through drawText with `shown`.
  bool laidOut = false;
  // Decides whether the line needs clipping; `advance` decides where it is drawn.
  qreal naturalWidth = 0;
  qreal advance = 0;
  qreal height = 0;
};

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setText(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Defined here because unique_ptr needs the complete Shaped to delete it.
ElidedLabel::~ElidedLabel() = default;

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
  mode_ = mode;
  update();
}

QString ElidedLabel::shownText() const {
  const int width = contentsRect().width();
  // The cut kept by the last paint serves while its inputs match; before the first paint or after
  // a change the text is cut afresh, without storing it.
  if (shaped_ != nullptr && shaped_->width == width && shaped_->mode == mode_ && shaped_->text == text() &&
      shaped_->font == font()) {
    return shaped_->shown;
  }
  return fontMetrics().elidedText(text(), mode_, width);
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  return QSize(fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
               fm.height() + m.top() + m.bottom());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  // One pixel beyond the text's advance: 80 wide without margins asks for 81.
  return QSize(fm.horizontalAdvance(text()) + m.left() + m.right() + 1, fm.height() + m.top() + m.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Chosen by enabled state alone, so a label in an inactive window keeps its active colour.
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  p.setFont(font());
  const QRect r = contentsRect();
  const int dpi = p.device() != nullptr ? p.device()->logicalDpiY() : 0;
  if (shaped_ == nullptr || shaped_->width != r.width() || shaped_->mode != mode_ || shaped_->dpi != dpi ||
      shaped_->direction != layoutDirection() || shaped_->text != text() || shaped_->font != font() ||
      shaped_->drawnFont != p.font()) {
    auto s = std::make_unique<Shaped>();
    s->text = text();
    s->font = font();
    s->drawnFont = p.font();
    s->dpi = dpi;
    s->width = r.width();
    s->mode = mode_;
    s->direction = layoutDirection();
    s->shown = fontMetrics().elidedText(s->text, mode_, r.width());
    // One line as the painter lays it: returns and tabs become spaces.
    QString line = s->shown;
    bool plain = !line.isEmpty() && s->direction == Qt::LeftToRight && !s->drawnFont.underline() &&
                 !s->drawnFont.overline() && !s->drawnFont.strikeOut();
    for (QChar& c : line) {
      // Replaced one for one, so the length still matches in the check after layout; `shown` keeps
      // the original characters for drawText.
      if (c == u'\r' || c == u'\n' || c == u'\t') {
        c = u' ';
      } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0x9c)) {
        plain = false;
      }
    }
    if (plain) {
      s->layout.setText(line);
      s->layout.setFont(s->drawnFont);
      QTextOption option;
      option.setTextDirection(Qt::LeftToRight);
      option.setAlignment(Qt::AlignLeft);
      s->layout.setTextOption(option);
      s->layout.setCacheEnabled(true);
      s->layout.beginLayout();
      QTextLine l = s->layout.createLine();
      if (l.isValid()) {
        // 16777216, one more than the largest widget width Qt allows, so the label's width never
        // breaks the line.
        l.setLineWidth(0x01000000);
        l.setPosition(QPointF(0, 0));
        s->naturalWidth = l.naturalTextWidth();
        s->advance = l.horizontalAdvance();
        s->height = l.ascent() + l.descent();
      }
      s->layout.endLayout();
      // A line that did not take in the whole text is left to drawText.
      s->laidOut = s->layout.lineCount() == 1 && s->layout.lineAt(0).textLength() == line.size();
    }
    shaped_ = std::move(s);
    ++layouts_;
  }
  const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
  if (!shaped_->laidOut || (flags & Qt::AlignJustify) != 0) {
    if (!shaped_->shown.isEmpty()) p.drawText(r, flags, shaped_->shown);
    return;
  }
  // Placed and clipped as drawText places one line.
  const QRectF area(r);
  qreal y = 0;
  if (flags & Qt::AlignBottom) {
    y = area.height() - shaped_->height;
  } else if (flags & Qt::AlignVCenter) {
    y = (area.height() - shaped_->height) / 2;
  }
  qreal x = 0;
  if (flags & Qt::AlignRight) {
    x = area.width() - shaped_->naturalWidth;
  } else if (flags & Qt::AlignHCenter) {
    x = (area.width() - shaped_->naturalWidth) / 2;
  }
  // Text 120 wide centred in 100 starts at -10 and sticks out on both sides, so it is clipped.
  const bool clip = !area.contains(QRectF(area.x() + x, area.y() + y, shaped_->naturalWidth, shaped_->height));
  if (clip) {
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
  }
  // Placed anew by the advance: right-aligned in 100, a natural width of 92 tests clipping from 8,
  // while an advance of 90 draws from 10.
  x = 0;
  if (flags & Qt::AlignRight) {
    x = area.width() - shaped_->advance;
  } else if (flags & Qt::AlignHCenter) {
    x = (area.width() - shaped_->advance) / 2;
  }
  shaped_->layout.lineAt(0).draw(&p, QPointF(area.x() + x, area.y() + y));
  if (clip) p.restore();
}

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setText(text);
  // With height for width, a layout asks how tall the text is at the width it gives.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QString escapeMnemonic(const QString& text) {
  QString out = text;
  // "R&D" becomes "R&&D"; applying this twice would double the signs again.
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return out;
}

void setTextColor(QWidget* label, const QColor& color) {
  const QColor shown = theme::legible(color);
  QPalette p = label->palette();
  // Sets every colour group, so a disabled label shows this colour too.
  p.setColor(QPalette::WindowText, shown);
  p.setColor(QPalette::Text, shown);
  label->setPalette(p);
}

}  // namespace ui
