#include "ui/foundation/SectionList.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Blur.hpp"
#include "ui/foundation/EdgeFade.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kRowPadV = 6;
constexpr int kRowPadH = 12;
constexpr int kSymbolFrame = 22;
constexpr int kSymbolSize = 16;  // the symbol at a 15 px font
constexpr int kRowSpacing = 12;
constexpr double kTitleSize = 13.5;
constexpr double kGlowRadius = 10;  // the shadow's radius; a Gaussian of half of it
constexpr int kGlowMargin = 20;
// Room around the rows for the highlight's glow and the focus ring, also
// at the ends of a list that scrolls: its first and last rows show whole,
// ring included.
constexpr int kListPadH = 10;
constexpr int kListPadV = 6;

QColor sectionTint(Section s) { return theme::tint(sections::tint(s)); }

QPainterPath capsule(const QRectF& r) {
  QPainterPath p;
  const double radius = std::min(r.width(), r.height()) / 2;
  p.addRoundedRect(r, radius, radius);
  return p;
}

}  // namespace

SectionRow::SectionRow(Section section, QWidget* parent) : QAbstractButton(parent), section_(section) {
  setText(qs(sections::title(section)));
  setCursor(Qt::PointingHandCursor);
  // Reached by Tab (Return or Space opens the section); a click leaves the
  // focus where it was.
  setFocusPolicy(Qt::TabFocus);
  focusring::setShape(this, GlassShape::capsule());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionRow::setCurrent(bool current) {
  if (current_ == current) return;
  current_ = current;
  updateGeometry();
  update();
}

QFont SectionRow::titleFont() const {
  return theme::font(kTitleSize, current_ ? QFont::DemiBold : QFont::Normal);
}

QSize SectionRow::sizeHint() const {
  // Measured in semibold so the row never grows when it becomes current.
  const QFontMetrics fm(theme::font(kTitleSize, QFont::DemiBold));
  const int textWidth = fm.horizontalAdvance(text()) + 1;
  const int height = std::max(fm.height(), kSymbolSize) + 2 * kRowPadV;
  return {2 * kRowPadH + kSymbolFrame + kRowSpacing + textWidth, height};
}

QSize SectionRow::minimumSizeHint() const { return {2 * kRowPadH + kSymbolFrame, sizeHint().height()}; }

void SectionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto draw = [this](QPainter& q) {
    const QRect inner = rect().adjusted(kRowPadH, kRowPadV, -kRowPadH, -kRowPadV);
    const QPixmap symbol =
        symbols::pixmap(qs(sections::icon(section_)), kSymbolSize, sectionTint(section_), devicePixelRatioF());
    q.drawPixmap(
        QPointF(inner.left() + (kSymbolFrame - kSymbolSize) / 2.0, inner.center().y() + 0.5 - kSymbolSize / 2.0),
        symbol);
    const QFont font = titleFont();
    q.setFont(font);
    q.setPen(Qt::white);
    const QRect textBox = inner.adjusted(kSymbolFrame + kRowSpacing, 0, 0, 0);
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width());
    q.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  };
  if (const SectionList* list = this->list(); list != nullptr && list->fade() != nullptr) {
    list->fade()->paint(p, this, draw);
  } else {
    draw(p);
  }
}

const SectionList* SectionRow::list() const {
  for (const QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (const auto* l = qobject_cast<const SectionList*>(w)) return l;
  }
  return nullptr;
}

// The rows' container: it paints the highlight behind the rows.
class SectionRows : public QWidget {
 public:
  SectionRows(SectionList* list) : QWidget(nullptr), list_(list) { setAutoFillBackground(false); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    list_->fade()->paint(p, this, [this](QPainter& q) { list_->paintHighlight(q); });
  }

 private:
  SectionList* list_;
};

SectionList::SectionList(Store& store, QWidget* parent)
    : QScrollArea(parent), store_(store), current_(store.section()) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);

  auto* rows = new SectionRows(this);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(kListPadH, kListPadV, kListPadH, kListPadV);
  column->setSpacing(1);
  for (std::size_t i = 0; i < sections::kAll.size(); ++i) {
    const Section s = sections::kAll[i];
    auto* row = new SectionRow(s, rows);
    row->setCurrent(s == current_);
    // Choosing the section shown already changes nothing.
    connect(row, &QAbstractButton::clicked, this, [this, s] {
      if (store_.section() != s) store_.setSection(s);
    });
    rows_[i] = row;
    column->addWidget(row);
  }
  column->addStretch(1);
  setWidget(rows);
  rows->setAutoFillBackground(false);  // setWidget turned it on
  // When the window is too low for every row, the list scrolls and the rows
  // fade out at the edge where more of them wait.
  fade_ = new EdgeFade(this);
  // As tall as the rows at most; shorter (and scrolling) when the window is.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  slide_.setSpring({0.35, 0.8});
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    highlight_ = v.toRectF();
    widget()->update();
  });
  scroll_.setSpring({0.5, 1.0});
  connect(&scroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const QScopedValueRollback<bool> own(ownScroll_, true);
    verticalScrollBar()->setValue(static_cast<int>(std::lround(v.toDouble())));
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!ownScroll_) scrolledByUser();
  });
  // The rows' room changes after a layout pass too, not only with the
  // list's own size.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (!ownScroll_) keepScrolling();
  });
  connect(&store_, &Store::sectionChanged, this, &SectionList::follow);
}

SectionRow* SectionList::row(Section section) const {
  for (SectionRow* r : rows_) {
    if (r->section() == section) return r;
  }
  return nullptr;
}

QSize SectionList::sizeHint() const { return widget()->sizeHint(); }

QSize SectionList::minimumSizeHint() const { return {widget()->minimumSizeHint().width(), 0}; }

int SectionList::centredScroll(Section section) const {
  const SectionRow* r = row(section);
  const int middle = r->geometry().center().y();
  return std::clamp(middle - viewport()->height() / 2, 0, verticalScrollBar()->maximum());
}

void SectionList::follow() {
  const Section next = store_.section();
  if (next == current_) return;
  const QRectF from = slide_.state() == QAbstractAnimation::Running ? highlight_ : QRectF(row(current_)->geometry());
  row(current_)->setCurrent(false);
  current_ = next;
  row(current_)->setCurrent(true);
  // The keyboard follows the section: while it is in the list, its ring is
  // on the open row, never on one the focus was left on, and Tab goes on
  // from the open row. (The window's focus: also while a dialog or another
  // window of the program is active.)
  const QWidget* focused = window()->focusWidget();
  for (SectionRow* r : rows_) {
    if (r != nullptr && r == focused) {
      focusring::giveFocus(row(current_));
      break;
    }
  }
  highlight_ = from;
  slide_.animate(from, QRectF(row(current_)->geometry()));
  scrollToCurrent(true);
  widget()->update();
}

void SectionList::scrollToCurrent(bool animated) {
  anchor_ = Anchor::current;
  const int target = centredScroll(current_);
  if (!animated) {
    scroll_.stop();
    const QScopedValueRollback<bool> own(ownScroll_, true);
    verticalScrollBar()->setValue(target);
    return;
  }
  scroll_.animate(double(verticalScrollBar()->value()), double(target));
}

void SectionList::scrolledByUser() {
  // The wheel, a drag or Tab bringing a row into view: the user's place
  // wins over the list's own.
  scroll_.stop();
  const QScrollBar* bar = verticalScrollBar();
  if (bar->maximum() <= bar->minimum()) return;  // nothing to scroll: no place to keep
  if (bar->value() >= bar->maximum()) {
    anchor_ = Anchor::end;
  } else if (bar->value() <= bar->minimum()) {
    anchor_ = Anchor::start;
  } else {
    anchor_ = Anchor::kept;
  }
}

void SectionList::keepScrolling() {
  if (scroll_.state() == QAbstractAnimation::Running) return;
  QScrollBar* bar = verticalScrollBar();
  const QScopedValueRollback<bool> own(ownScroll_, true);
  switch (anchor_) {
    case Anchor::current:
      scrollToCurrent(false);
      break;
    case Anchor::start:
      bar->setValue(bar->minimum());
      break;
    case Anchor::end:
      bar->setValue(bar->maximum());
      break;
    case Anchor::kept:
      break;  // the scroll bar keeps the value, within its new range
  }
}

void SectionList::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // At once, and again once the rows have their places.
  scrollToCurrent(false);
  QMetaObject::invokeMethod(
      this, [this] { if (anchor_ == Anchor::current) keepScrolling(); }, Qt::QueuedConnection);
}

void SectionList::resizeEvent(QResizeEvent* event) {
  {
    // The scroll bar's value moves within its new range: not the user.
    const QScopedValueRollback<bool> own(ownScroll_, true);
    QScrollArea::resizeEvent(event);
  }
  keepScrolling();
}

QRectF SectionList::highlight() const {
  // At rest it is the current row's frame, wherever the layout put it.
  return slide_.state() == QAbstractAnimation::Running ? highlight_ : QRectF(row(current_)->geometry());
}

void SectionList::paintHighlight(QPainter& p) {
  const QRectF frame = highlight();
  if (frame.isEmpty()) return;
  const QColor tint = sectionTint(current_);
  p.setRenderHint(QPainter::Antialiasing);

  // The glow: the capsule in the tint at 0.45, blurred, made once per size
  // and tint.
  const QSize size = frame.size().toSize();
  if (shadowSize_ != size || shadowTint_ != tint) {
    QImage glow(size + QSize(2 * kGlowMargin, 2 * kGlowMargin), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    QPainter g(&glow);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(theme::faded(tint, 0.45));
    g.drawPath(capsule(QRectF(kGlowMargin, kGlowMargin, size.width(), size.height())));
    g.end();
    shadow_ = gaussianBlur(glow, kGlowRadius / 2);
    shadowSize_ = size;
    shadowTint_ = tint;
  }
  p.drawImage(QRectF(frame.topLeft() - QPointF(kGlowMargin, kGlowMargin),
                     frame.size() + QSizeF(2 * kGlowMargin, 2 * kGlowMargin)),
              shadow_);

  QLinearGradient fill(frame.topLeft(), frame.topRight());
  fill.setColorAt(0, theme::faded(tint, 0.45));
  fill.setColorAt(1, theme::faded(tint, 0.18));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(capsule(frame));
  // The border lies inside the edge.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(theme::white(0.28), 0.8));
  p.drawPath(capsule(frame.adjusted(0.4, 0.4, -0.4, -0.4)));
}

}  // namespace ui
