#pragma once
// Figures with digits of equal width. Inter's tabular figures cannot be
// switched on from Qt 6.4, so each digit is laid in a cell as wide as the
// font's widest digit and centred in it; other characters keep their own
// width. Every figure the design sets with equal-width digits goes through
// here, so counting numbers do not make the text jump.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

namespace ui {

// The width of one line of figure text.
qreal figureWidth(const QFont& font, const QString& text);

// Draws one line of figure text in `rect` with the alignment's horizontal
// and vertical parts; the painter's pen gives the colour.
void drawFigures(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QFont& font,
                 const QString& text);

// A one-line label of figures. Its text is plain.
class FigureLabel : public QWidget {
  Q_OBJECT
 public:
  explicit FigureLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  void setColor(const QColor& color);
  void setAlignment(Qt::Alignment alignment);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_ = Qt::white;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace ui
