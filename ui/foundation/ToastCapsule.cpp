/*
 * Slides a message capsule between its resting place and a spot just below the parent's bottom
 * edge, and paints it on glass. setMessage() wraps the text and starts the spring, whose values go
 * through apply() for geometry and opacity. shownFrame() measures lines_, so the text must be
 * wrapped before a frame is asked for. Frames are in the parent's coordinates, so a parent is
 * required.
 */
#include "ui/foundation/ToastCapsule.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kPadH = 18;
constexpr int kPadV = 12;
constexpr int kBottom = 22;
constexpr int kSideRoom = 24;  // between the capsule and the window's sides
constexpr int kMaxLines = 3;

QFont toastFont() { return theme::font(12, QFont::Medium); }

}  // namespace

ToastCapsule::ToastCapsule(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  markOverlay(this);
  setFont(toastFont());
  hide();
  motion_.setSpring({0.4, 1.0});
  connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toRectF()); });
  // showing_ is read when the spring ends, not when it starts, so a capsule that has arrived stays
  // and one that has left is hidden.
  connect(&motion_, &QVariantAnimation::finished, this, [this] {
    if (!showing_) hide();
  });
}

QStringList ToastCapsule::wrap(const QString& text, const QFont& font, int width) {
  QStringList out;
  if (text.isEmpty() || width <= 0) return out;
  const QFontMetricsF fm(font);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // True once two lines are out; the loop ends here, so there are never more than three.
    if (out.size() == kMaxLines - 1) {
      // The last line takes the rest, cut with "…" when it does not fit.
      const QString rest = text.mid(line.textStart()).simplified();
      out << fm.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

QRectF ToastCapsule::shownFrame() const {
  const QWidget* window = parentWidget();
  const QFontMetricsF fm(font());
  double widest = 0;
  for (const QString& line : lines_) widest = std::max(widest, fm.horizontalAdvance(line));
  // Rounded up so the widest line is not cut: an advance of 100.2 gives 101 + 36 = 137 px.
  const double w = std::ceil(widest) + 2 * kPadH;
  const double h = std::ceil(fm.height() * std::max<qsizetype>(1, lines_.size())) + 2 * kPadV;
  return {std::round((window->width() - w) / 2), window->height() - kBottom - h, w, h};
}

QRectF ToastCapsule::hiddenFrame(const QRectF& shown) const {
  // Moves the frame down until its top meets the window's bottom edge: with a height of 600 and a
  // top at 540, by 60.
  return shown.translated(0, parentWidget()->height() - shown.top());
}

void ToastCapsule::setMessage(const std::optional<QString>& message) {
  const QRectF now = isVisible() ? QRectF(geometry()) : QRectF();
  if (!message) {
    if (!showing_) return;
    showing_ = false;
    // Leaves from wherever it is, even halfway in. lines_ is kept, so the text stays drawn on the
    // way out.
    motion_.animate(now, hiddenFrame(now));
    return;
  }
  message_ = *message;
  const int room = parentWidget()->width() - 2 * kSideRoom - 2 * kPadH;
  lines_ = wrap(message_, font(), room);
  const QRectF target = shownFrame();
  const QRectF from = isVisible() ? now : hiddenFrame(target);
  showing_ = true;
  // The start frame is set before show(), so the capsule does not appear for a moment at its
  // previous place.
  apply(from);
  show();
  raise();
  motion_.animate(from, target);
}

void ToastCapsule::place() {
  if (!showing_) return;
  const int room = parentWidget()->width() - 2 * kSideRoom - 2 * kPadH;
  lines_ = wrap(message_, font(), room);
  // A running spring still aims at a frame of the old window size, so it is stopped and the
  // capsule jumps to the new one.
  motion_.stop();
  apply(shownFrame());
}

void ToastCapsule::apply(const QRectF& frame) {
  const QRectF shown = shownFrame();
  const double travel = parentWidget()->height() - shown.top();
  // Fully opaque in place, fading as it moves toward the bottom edge.
  opacity_ = travel > 0 ? std::clamp(1 - (frame.top() - shown.top()) / travel, 0.0, 1.0) : 1.0;
  // The smallest whole-pixel rectangle that contains the frame, so no edge is cut off.
  setGeometry(frame.toAlignedRect());
  update();
}

void ToastCapsule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setOpacity(opacity_);
  const QRectF box(rect());
  glass::paintMaterial(p, box, ZGlass::regular(), GlassShape::capsule());
  p.setFont(font());
  p.setPen(Qt::white);
  const QFontMetricsF fm(font());
  double y = kPadV;
  for (const QString& line : lines_) {
    p.drawText(QRectF(kPadH, y, box.width() - 2 * kPadH, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
    y += fm.height();
  }
  glass::paintRim(p, box, GlassShape::capsule());
}

}  // namespace ui
