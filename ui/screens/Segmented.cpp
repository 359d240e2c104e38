/*
 * Shows a row of text buttons of which one at a time is checked, on a glass background. A button
 * group holds the state: it maps each caller's tag to its button, and setText(), text() and
 * setCurrent() go through that lookup and ignore an unknown tag.
 */
#include "ui/screens/Segmented.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Theme.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace ui {

Segmented::Segmented(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(2);
  setFixedHeight(theme::controlHeight(theme::ControlSize::large) + 2);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // idClicked comes from clicks and not from setChecked(), so setCurrent() doesn't emit chosen().
  connect(group_, &QButtonGroup::idClicked, this, [this](int tag) { emit chosen(tag); });
}

// Tags must be distinct and not -1, which QButtonGroup reserves for "assign an id" and "none
// checked".
void Segmented::addSegment(int tag, const QString& text) {
  auto* button = new QPushButton(escapeMnemonic(text), this);
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(theme::font(12, QFont::Medium));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  button->setStyleSheet(QStringLiteral(
      "QPushButton { background: transparent; border: none; border-radius: 6px; color: rgba(255, 255, 255, 200);"
      " padding: 0 8px; }"
      "QPushButton:hover { background: rgba(255, 255, 255, 18); }"
      "QPushButton:checked { background: rgba(255, 255, 255, 46); color: white; }"));
  group_->addButton(button, tag);
  layout()->addWidget(button);
}

void Segmented::setText(int tag, const QString& text) {
  if (QPushButton* b = segment(tag)) b->setText(escapeMnemonic(text));
}

// Undoes the doubling of ampersands for the button: "A && B" comes back as "A & B".
QString Segmented::text(int tag) const {
  QPushButton* b = segment(tag);
  if (b == nullptr) return {};
  QString t = b->text();
  t.replace(QStringLiteral("&&"), QStringLiteral("&"));
  return t;
}

void Segmented::setCurrent(int tag) {
  if (QPushButton* b = segment(tag)) b->setChecked(true);
}

// Gives -1 while no segment is checked, as before the first setCurrent() or click.
int Segmented::current() const { return group_->checkedId(); }

// The cast holds because addSegment() puts only QPushButtons in the group.
QPushButton* Segmented::segment(int tag) const { return static_cast<QPushButton*>(group_->button(tag)); }

void Segmented::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  glass::paintMaterial(p, QRectF(rect()), ZGlass::regular(), GlassShape::rounded(9));
  glass::paintRim(p, QRectF(rect()), GlassShape::rounded(9));
}

}  // namespace ui
