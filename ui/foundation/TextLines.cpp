/*
 * Builds labels, fonts and style strings for text shown literally. The two label builders return a
 * new label with its font and colour already set, so a caller only has to place it.
 */
#include "ui/foundation/TextLines.hpp"

#include "ui/foundation/Labels.hpp"

#include <QTextDocument>

namespace ui {

QString plainToolTip(const QString& text) {
  // Text such as "<b>x</b>" would be taken for markup, so it is escaped first; "Save all" passes
  // unchanged.
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

namespace parts {

QFont monoFont(double pixelSize, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  // Rounds to the nearest whole pixel: 11.5 gives 12, 11.4 gives 11.
  font.setPixelSize(static_cast<int>(pixelSize + 0.5));
  font.setWeight(weight);
  return font;
}

QFont font(theme::TextStyle style, QFont::Weight weight) {
  QFont f = theme::font(style);
  f.setWeight(weight);
  return f;
}

ElidedLabel* line(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode mode,
                  QWidget* parent) {
  auto* label = new ElidedLabel(text, mode, parent);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

WrapLabel* sentence(const QString& text, const QFont& font, const QColor& color) {
  // Created without a parent, so the caller must place it in a layout or delete it.
  auto* label = new WrapLabel(text);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

QString textFieldStyle() {
  return QStringLiteral(
      "QLineEdit { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,46); "
      "border-radius: 8px; padding: 0 8px; color: white; }"
      "QLineEdit:focus { border: 1px solid rgba(10,132,255,200); }");
}

}  // namespace parts
}  // namespace ui
