#include "ui/foundation/AuroraBackground.hpp"

#include "ui/foundation/Theme.hpp"

#include <QDateTime>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 p, Vec3 q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
Vec3 operator-(Vec3 p, Vec3 q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Vec3 operator*(Vec3 p, double k) { return {p.x * k, p.y * k, p.z * k}; }

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// sRGB (0…1, gamma-encoded) to OKLab and back.
Vec3 oklab(const QColor& c) {
  const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Vec3 srgb(Vec3 lab) {
  const double l_ = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
  const double m_ = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
  const double s_ = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {toGamma(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          toGamma(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          toGamma(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

// Catmull-Rom through three values along a parameter in [0, 2], the ends
// repeated: smooth across the middle value.
Vec3 curve(const Vec3 (&v)[3], double s) {
  s = std::clamp(s, 0.0, 2.0);
  const int i = std::min(int(s), 1);
  const double t = s - i;
  const Vec3 p0 = v[std::max(i - 1, 0)], p1 = v[i], p2 = v[i + 1], p3 = v[std::min(i + 2, 2)];
  const double t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5;
}

// The smooth surface through a 3 × 3 grid (row by row) at parameters
// (s, t), each in [0, 2].
Vec3 surface(const std::array<Vec3, 9>& grid, double s, double t) {
  Vec3 rows[3];
  for (int r = 0; r < 3; ++r) {
    const Vec3 row[3] = {grid[r * 3], grid[r * 3 + 1], grid[r * 3 + 2]};
    rows[r] = curve(row, s);
  }
  return curve(rows, t);
}

// The mesh parameters whose warped position is (u, v) (Newton's method;
// the warp is small, so it starts from the unwarped guess).
std::pair<double, double> unwarp(const std::array<Vec3, 9>& grid, double u, double v) {
  double s = 2 * u, t = 2 * v;
  const double h = 1e-4;
  for (int step = 0; step < 8; ++step) {
    const Vec3 p = surface(grid, s, t);
    const double fx = p.x - u, fy = p.y - v;
    if (std::abs(fx) < 1e-5 && std::abs(fy) < 1e-5) break;
    // Differences taken inward at the far edges, where the surface ends.
    const double hs = s + h > 2 ? -h : h, ht = t + h > 2 ? -h : h;
    const Vec3 ps = surface(grid, s + hs, t), pt = surface(grid, s, t + ht);
    const double a = (ps.x - p.x) / hs, b = (pt.x - p.x) / ht, c = (ps.y - p.y) / hs, d = (pt.y - p.y) / ht;
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12) break;
    s = std::clamp(s - (d * fx - b * fy) / det, 0.0, 2.0);
    t = std::clamp(t - (a * fy - c * fx) / det, 0.0, 2.0);
  }
  return {s, t};
}

constexpr int kSample = 8;           // pixels per sample each way
constexpr double kReferenceEpoch = 978307200.0;  // 2001-01-01 00:00:00 UTC in Unix seconds

}  // namespace

QColor mixOklab(const QColor& x, const QColor& y, double f) {
  const Vec3 p = oklab(x), q = oklab(y);
  const Vec3 c = srgb(p + (q - p) * f);
  return QColor::fromRgbF(float(c.x), float(c.y), float(c.z), float(x.alphaF() + (y.alphaF() - x.alphaF()) * f));
}

AuroraBackground::AuroraBackground(const QColor& tint, QWidget* parent)
    : QWidget(parent), clock_(&AuroraBackground::systemClock), tint_(tint) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  from_ = to_ = colours(tint);
  phase_ = phase(clock_());
  tintSpring_.setSpring({0.8, 1.0});
  connect(&tintSpring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    blend_ = v.toDouble();
    update();
  });
  // Four frames a second: the waves move a few pixels a frame and every
  // frame repaints the whole window (ten a second cost a quarter of a core).
  frames_.setInterval(250);
  connect(&frames_, &QTimer::timeout, this, &AuroraBackground::frame);
}

void AuroraBackground::setClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(&AuroraBackground::systemClock);
  phase_ = phase(clock_());
  update();
}

double AuroraBackground::systemClock() { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceEpoch; }

void AuroraBackground::setTint(const QColor& tint) {
  if (tint == tint_) return;
  from_ = drawnColours();
  to_ = colours(tint);
  tint_ = tint;
  blend_ = 0;
  tintSpring_.stop();
  tintSpring_.animate(0.0, 1.0);
  update();
}

AuroraBackground::Phase AuroraBackground::phase(double t) {
  return {float(std::sin(0.35 * t)) * 0.12f, float(std::cos(0.28 * t)) * 0.12f};
}

AuroraBackground::Points AuroraBackground::points(Phase p) {
  const double a = p.a, b = p.b;
  return {QPointF(0, 0),     QPointF(0.5 + a, 0),       QPointF(1, 0),
          QPointF(0, 0.5 - b), QPointF(0.5 + b, 0.5 + a), QPointF(1, 0.5 + b),
          QPointF(0, 1),     QPointF(0.5 - a, 1),       QPointF(1, 1)};
}

AuroraBackground::Colours AuroraBackground::colours(const QColor& tint) {
  const QColor black(0, 0, 0);
  Colours mesh = {mixOklab(tint, black, 0.35), mixOklab(theme::named(Named::indigo), black, 0.55),
                  mixOklab(tint, black, 0.6),  mixOklab(black, tint, 0.25),
                  mixOklab(tint, black, 0.2),  mixOklab(theme::named(Named::purple), black, 0.6),
                  black,                       mixOklab(tint, black, 0.55),
                  mixOklab(theme::named(Named::blue), black, 0.7)};
  // Texts lie straight on the field: a bright tint dims the whole mesh
  // toward black, so its brightest point (the centre) stays under the
  // ceiling and the field keeps its shape.
  const Vec3 centre = oklab(mesh[4]);
  const Vec3 none = oklab(black);
  double low = 0, high = 1;
  if (theme::luminance(mesh[4]) > kCeiling) {
    for (int i = 0; i < 40; ++i) {
      const double f = (low + high) / 2;
      const Vec3 c = srgb(centre + (none - centre) * f);
      (theme::luminance(QColor::fromRgbF(float(c.x), float(c.y), float(c.z))) > kCeiling ? low : high) = f;
    }
    for (QColor& c : mesh) c = mixOklab(c, black, high);
  }
  return mesh;
}

QImage AuroraBackground::field(QSize size, Phase p, const Colours& colours) {
  if (size.isEmpty()) return {};
  const Points pts = points(p);
  std::array<Vec3, 9> where{}, lab{};
  double brightest = 0;
  for (int i = 0; i < 9; ++i) {
    where[i] = {pts[i].x(), pts[i].y(), 0};
    lab[i] = oklab(colours[i]);
    brightest = std::max(brightest, lab[i].x);
  }
  // The samples, one per 8 × 8 pixels, on a grid that covers both edges,
  // kept within the eight-bit range so the dither below never overflows.
  const int gw = (size.width() + kSample - 1) / kSample + 1, gh = (size.height() + kSample - 1) / kSample + 1;
  // The warp is smooth: its inverse is solved on every fourth sample each
  // way and interpolated in between, which costs a small fraction of solving
  // it everywhere and differs from it by far less than a sample.
  constexpr int kSolveStep = 4;
  const int cw = (gw - 1 + kSolveStep - 1) / kSolveStep + 1, ch = (gh - 1 + kSolveStep - 1) / kSolveStep + 1;
  std::vector<std::pair<double, double>> solved(std::size_t(cw) * ch);
  for (int cj = 0; cj < ch; ++cj) {
    for (int ci = 0; ci < cw; ++ci) {
      const double u = std::min(1.0, double(ci * kSolveStep) / (gw - 1));
      const double v = std::min(1.0, double(cj * kSolveStep) / (gh - 1));
      solved[std::size_t(cj) * cw + ci] = unwarp(where, u, v);
    }
  }
  std::vector<float> samples(std::size_t(gw) * gh * 3);
  for (int j = 0; j < gh; ++j) {
    const int cj = std::min(j / kSolveStep, ch - 2);
    const int j0 = cj * kSolveStep, j1 = std::min(gh - 1, j0 + kSolveStep);
    const double fj = std::min(1.0, double(j - j0) / std::max(1, j1 - j0));
    for (int i = 0; i < gw; ++i) {
      const int ci = std::min(i / kSolveStep, cw - 2);
      const int i0 = ci * kSolveStep, i1 = std::min(gw - 1, i0 + kSolveStep);
      const double fi = std::min(1.0, double(i - i0) / std::max(1, i1 - i0));
      const auto& p00 = solved[std::size_t(cj) * cw + ci];
      const auto& p10 = solved[std::size_t(cj) * cw + ci + 1];
      const auto& p01 = solved[std::size_t(cj + 1) * cw + ci];
      const auto& p11 = solved[std::size_t(cj + 1) * cw + ci + 1];
      const double s = (p00.first * (1 - fi) + p10.first * fi) * (1 - fj) + (p01.first * (1 - fi) + p11.first * fi) * fj;
      const double t =
          (p00.second * (1 - fi) + p10.second * fi) * (1 - fj) + (p01.second * (1 - fi) + p11.second * fi) * fj;
      // The smooth surface may overshoot its points a little: never
      // brighter than the brightest of them.
      Vec3 mixed = surface(lab, s, t);
      mixed.x = std::min(mixed.x, brightest);
      const Vec3 c = srgb(mixed) * 255.0;
      float* out = &samples[(std::size_t(j) * gw + i) * 3];
      out[0] = float(std::clamp(c.x, 0.0, 255.0));
      out[1] = float(std::clamp(c.y, 0.0, 255.0));
      out[2] = float(std::clamp(c.z, 0.0, 255.0));
    }
  }
  // Scaled up bilinearly in floating point, in two passes over planes of
  // one channel (along the lines of samples, then between them), then an
  // ordered dither before truncating to eight bits: the dark gradients show
  // no bands. Samples lie within [0, 255] and the dither below 1, so no
  // value passes 255.
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const int w = size.width(), h = size.height();
  const double sx = double(gw - 1) / std::max(1, w - 1), sy = double(gh - 1) / std::max(1, h - 1);
  std::vector<float> across(std::size_t(gh) * 3 * w);
  for (int x = 0; x < w; ++x) {
    const double gx = x * sx;
    const int i = std::min(int(gx), gw - 2);
    const float f = float(gx - i);
    for (int j = 0; j < gh; ++j) {
      const float* a = &samples[(std::size_t(j) * gw + i) * 3];
      for (int k = 0; k < 3; ++k) across[(std::size_t(j) * 3 + k) * w + x] = a[k] + (a[k + 3] - a[k]) * f;
    }
  }
  std::vector<float> dither(std::size_t(4) * w);
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < w; ++x) dither[std::size_t(r) * w + x] = (kBayer[r][x & 3] + 0.5f) / 16.0f;
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const double gy = y * sy;
    const int j = std::min(int(gy), gh - 2);
    const float fy = float(gy - j);
    const float* r0 = &across[(std::size_t(j) * 3 + 0) * w];
    const float* g0 = r0 + w;
    const float* b0 = g0 + w;
    const float* r1 = &across[(std::size_t(j + 1) * 3 + 0) * w];
    const float* g1 = r1 + w;
    const float* b1 = g1 + w;
    const float* d = &dither[std::size_t(y & 3) * w];
    auto* out = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const auto r = quint32(r0[x] + (r1[x] - r0[x]) * fy + d[x]);
      const auto g = quint32(g0[x] + (g1[x] - g0[x]) * fy + d[x]);
      const auto b = quint32(b0[x] + (b1[x] - b0[x]) * fy + d[x]);
      out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return image;
}

AuroraBackground::Colours AuroraBackground::drawnColours() const {
  if (blend_ >= 1.0) return to_;
  Colours drawn;
  for (std::size_t i = 0; i < drawn.size(); ++i) drawn[i] = mixOklab(from_[i], to_[i], blend_);
  return drawn;
}

QImage AuroraBackground::shown(QSize size) const {
  const Colours drawn = drawnColours();
  if (shown_.size() != size || shownPhase_.a != phase_.a || shownPhase_.b != phase_.b || shownColours_ != drawn) {
    shown_ = field(size, phase_, drawn);
    shownPhase_ = phase_;
    shownColours_ = drawn;
  }
  return shown_;
}

void AuroraBackground::paintEvent(QPaintEvent*) {
  const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
  const Colours drawn = drawnColours();
  if (cache_.size() != pixels || cachePhase_.a != phase_.a || cachePhase_.b != phase_.b || cacheColours_ != drawn) {
    cache_ = field(pixels, phase_, drawn);
    cache_.setDevicePixelRatio(devicePixelRatioF());
    cachePhase_ = phase_;
    cacheColours_ = drawn;
  }
  // The field is opaque and covers the widget: drawn as it is (a copy of
  // each line, no blending).
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), cache_);
}

bool AuroraBackground::framesWanted() const {
  const QWidget* w = window();
  return isVisible() && w->isActiveWindow() && !(w->windowState() & Qt::WindowMinimized) && !motion::reduced();
}

void AuroraBackground::updateFrames() {
  if (!framesWanted()) {
    frames_.stop();
  } else if (!frames_.isActive()) {
    frames_.start();
    frame();  // resume where the waves now are
  }
}

void AuroraBackground::frame() {
  if (!framesWanted()) {
    frames_.stop();
    return;
  }
  phase_ = phase(clock_());
  update();
}

void AuroraBackground::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
  }
  updateFrames();
}

void AuroraBackground::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateFrames();
}

void AuroraBackground::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) updateFrames();
}

bool AuroraBackground::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_) {
    switch (event->type()) {
      case QEvent::WindowStateChange:
      case QEvent::ActivationChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        updateFrames();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui
