#include "ui/foundation/EmptyLine.hpp"

#include "ui/foundation/Theme.hpp"

namespace ui {

// Builds a styled one-line label whose tooltip carries the full text, so a sentence cut by a
// narrow column can still be read.
ElidedLabel* emptyLine(const QString& text, QWidget* parent) {
  auto* line = new ElidedLabel(text, Qt::ElideRight, parent);
  line->setObjectName(QStringLiteral("emptyLine"));
  line->setFont(theme::font(theme::TextStyle::callout));
  setTextColor(line, theme::white(theme::kSecondary));
  line->setToolTip(text);
  return line;
}

}  // namespace ui
