// The legibility rules of the theme: luminance, contrast ratio, and the
// text colours and control faces derived from them.
#include "ui/foundation/Theme.hpp"

#include <algorithm>
#include <cmath>

namespace ui::theme {

namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// `c` moved the fraction f of the way to `target`, channel by channel.
QColor toward(const QColor& c, const QColor& target, double f) {
  const auto mix = [f](double a, double b) { return a + (b - a) * f; };
  QColor out = QColor::fromRgbF(static_cast<float>(mix(c.redF(), target.redF())),
                                static_cast<float>(mix(c.greenF(), target.greenF())),
                                static_cast<float>(mix(c.blueF(), target.blueF())));
  out.setAlphaF(c.alphaF());
  return out;
}

// Dark ink on a light fill must read well: at least 7:1.
constexpr double kLightFill = 7.0;
constexpr double kStep = 0.02;

}  // namespace

double luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  const auto mix = [a](double t, double u) { return static_cast<float>(t * a + u * (1 - a)); };
  return QColor::fromRgbF(mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()),
                          mix(top.blueF(), under.blueF()));
}

QColor darkInk() { return QColor(18, 18, 24); }

QColor textOn(const QColor& fill) {
  const QColor white(255, 255, 255);
  return contrast(white, fill) >= kTextContrast ? white : darkInk();
}

QColor filled(const QColor& tint) {
  const QColor white(255, 255, 255);
  if (contrast(white, tint) >= kTextContrast || contrast(darkInk(), tint) >= kLightFill) return tint;
  QColor deeper = tint;
  for (double f = kStep; f <= 1.0 && contrast(white, deeper) < kTextContrast; f += kStep) {
    deeper = toward(tint, QColor(0, 0, 0), f);
  }
  return deeper;
}

QColor brightestSurface() {
  // The glass of a card lets a little over half of the aurora through; the
  // aurora's brightest point stays under its luminance ceiling, and a card
  // may carry a faint tint of its own.
  return QColor(78, 72, 64);
}

QColor legible(const QColor& ink, const QColor& behind, double minimum) {
  const QColor solidBehind = behind.alpha() == 255 ? behind : over(behind, QColor(0, 0, 0));
  const QColor target = luminance(over(ink, solidBehind)) >= luminance(solidBehind) ? QColor(255, 255, 255)
                                                                                    : QColor(0, 0, 0);
  QColor out = ink;
  for (double f = kStep; f <= 1.0 + 1e-9 && contrast(over(out, solidBehind), solidBehind) < minimum; f += kStep) {
    out = toward(ink, target, std::min(f, 1.0));
    out.setAlphaF(static_cast<float>(ink.alphaF() + (1 - ink.alphaF()) * std::min(f, 1.0)));
  }
  return out;
}

QColor link() { return legible(named(Named::blue)); }

QColor tagText(const QColor& color, double fillAlpha, const QColor& behind) {
  return legible(color, over(faded(color, fillAlpha), behind));
}

}  // namespace ui::theme
