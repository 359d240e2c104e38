/*
 * Checks glass widgets by the pixels they leave on a grey image. Paint supplies content of one
 * known colour, glassShot wraps it in the effect with rounded corners, and shot lays the result
 * out, draws it offscreen and hands back the picture. Tests then read single pixels: untouched
 * grey means nothing was painted there, while other values tell which layer ended on top. The
 * identity and button tests build their own widgets and call shot directly.
 */
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/Dialogs.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kSide = 100;
const QColor kGround(128, 128, 128);

// Content that paints one colour over part of itself (or nothing).
class Paint : public QWidget {
 public:
  explicit Paint(QColor color = Qt::transparent, QRect area = QRect(0, 0, kSide, kSide))
      : color_(color), area_(area) {
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(area_, color_);
  }

 private:
  QColor color_;
  QRect area_;
};

// `w` laid out at 100 × 100 (or its own size) and painted over mid grey.
QImage shot(QWidget* w, QSize size = QSize(kSide, kSide)) {
  w->setAttribute(Qt::WA_DontShowOnScreen);
  w->resize(size);
  w->show();
  uitest::settle();
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(kGround);
  // DrawChildren without DrawWindowBackground keeps the widget's own window background off the
  // image, so the grey fill still shows wherever nothing paints.
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// The default argument builds a new Paint at every call that omits it. The returned image holds
// its own pixels, so it outlives the widget, which is deleted on return.
QImage glassShot(const ui::ZGlass& glass, QWidget* content = new Paint) {
  std::unique_ptr<QWidget> w(ui::zGlassEffect(content, glass, ui::GlassShape::rounded(22)));
  return shot(w.get());
}

// Sum of the channels, from 0 to 765; the ground gives 3 × 128 = 384.
int brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

TEST(Glass, IdentityReturnsTheContentUntouched) {
  auto* content = new Paint(Qt::blue, QRect(10, 10, 30, 30));
  // A red tint, the interactive flag and a circle are all passed in, so getting the same pointer
  // and grey pixels back shows that identity applies none of them.
  std::unique_ptr<QWidget> decorated(ui::zGlassEffect(content, {ui::ZGlass::Variant::identity, Qt::red, true},
                                                      ui::GlassShape::circle()));
  EXPECT_EQ(decorated.get(), content);
  const QImage img = shot(decorated.get());
  // The blue area spans 10 to 39 on both axes: (50, 50) lies outside it, (20, 20) inside.
  EXPECT_EQ(img.pixel(50, 50), kGround.rgb());
  EXPECT_EQ(img.pixel(20, 20), QColor(Qt::blue).rgb());
  EXPECT_EQ(img.pixel(0, 0), kGround.rgb());
}

TEST(Glass, RegularIsADenserMaterialThanClear) {
  const QImage regular = glassShot(ui::ZGlass{});
  const QImage clear = glassShot({ui::ZGlass::Variant::clear, std::nullopt, false});
  const int ground = brightness(kGround.rgb());
  EXPECT_LT(brightness(regular.pixel(50, 50)), brightness(clear.pixel(50, 50)));
  EXPECT_LT(brightness(clear.pixel(50, 50)), ground);
  // Outside the rounded corner nothing is painted.
  EXPECT_EQ(regular.pixel(1, 1), kGround.rgb());
}

TEST(Glass, TintLiesAboveTheMaterialAndUnderTheContent) {
  const QColor tint(255, 0, 0, 128);
  const QImage plain = glassShot(ui::ZGlass{});
  // The blue square covers 60 to 79, so (70, 70) reads content while (30, 50) reads tinted glass
  // with nothing over it.
  const QImage tinted = glassShot(ui::ZGlass::regular(tint), new Paint(Qt::blue, QRect(60, 60, 20, 20)));
  // Tinted where there is no content: redder than the material alone.
  EXPECT_GT(qRed(tinted.pixel(30, 50)), qRed(plain.pixel(30, 50)) + 40);
  // The content covers the tint.
  EXPECT_EQ(tinted.pixel(70, 70), QColor(Qt::blue).rgb());
}

TEST(Glass, TheRimCrossesContentThatReachesTheEdge) {
  const QImage img = glassShot(ui::ZGlass{}, new Paint(Qt::blue));
  EXPECT_EQ(img.pixel(50, 50), QColor(Qt::blue).rgb());
  const QRgb edge = img.pixel(50, 0);
  EXPECT_GT(qRed(edge), 10);  // white laid over the blue
  EXPECT_GT(qGreen(edge), 10);
}

TEST(Glass, InteractiveLooksTheSame) {
  const QColor tint(0, 200, 100, 60);
  const QImage still = glassShot({ui::ZGlass::Variant::regular, tint, false}, new Paint(Qt::blue, QRect(30, 30, 20, 20)));
  const QImage live = glassShot({ui::ZGlass::Variant::regular, tint, true}, new Paint(Qt::blue, QRect(30, 30, 20, 20)));
  EXPECT_EQ(still, live);
}

TEST(Glass, AButtonWithItsOwnStyleKeepsItInsideAGlassStyledContainer) {
  QWidget container;
  container.setStyleSheet(ui::zGlassButton());
  auto* row = new QHBoxLayout(&container);
  row->setContentsMargins(0, 0, 0, 0);
  auto* plain = new QPushButton(QStringLiteral("Nouveautés"));
  auto* prominent = new QPushButton(QStringLiteral("Mettre à jour"));
  prominent->setStyleSheet(ui::zGlassProminentButton());
  ui::setButtonTint(prominent, QColor(255, 0, 0));
  row->addWidget(plain);
  row->addWidget(prominent);
  const QImage img = shot(&container, container.sizeHint());
  // Sampled near the bottom edge, clear of the text in the middle: for a button 40 high at y 0 the
  // centre is 19, and adding 20 - 4 gives 35, four rows above the last one.
  const QPoint a = plain->geometry().center() + QPoint(0, plain->height() / 2 - 4);
  const QPoint b = prominent->geometry().center() + QPoint(0, prominent->height() / 2 - 4);
  const QRgb glassy = img.pixel(a);
  const QRgb filled = img.pixel(b);
  // The inherited bordered style: white 0.12 over the grey, no hue.
  EXPECT_GT(brightness(glassy), brightness(kGround.rgb()));
  EXPECT_NEAR(qRed(glassy), qBlue(glassy), 3);
  // Its own prominent style, filled with its tint (deepened so that its
  // white text reads).
  EXPECT_EQ(filled, ui::theme::filled(QColor(255, 0, 0)).rgb());
  EXPECT_GT(qRed(filled), 150);
  EXPECT_EQ(qGreen(filled), 0);
  EXPECT_EQ(qBlue(filled), 0);
}

}  // namespace
