#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/support/Dialogs.hpp"

#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace {

// A shown window (not on screen) painting into its backing store, as the
// live window does.
struct Window {
  QWidget root;
  Window() {
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(240, 120);
    root.setAutoFillBackground(true);
    QPalette dark = root.palette();
    dark.setColor(QPalette::Window, QColor(20, 24, 30));
    root.setPalette(dark);
    new QVBoxLayout(&root);
  }
  void show() {
    root.show();
    uitest::settle();
  }
  // The window paints itself, then what it painted.
  QImage frame() {
    root.repaint();
    return *dynamic_cast<QImage*>(root.backingStore()->paintDevice());
  }
};

// Two pictures alike to the eye: text drawn into a layer's picture and
// then blended differs from text drawn straight by a little on the edges
// of the glyphs only; a text missing or out of place differs by far more.
void expectAlike(const QImage& a, const QImage& b) {
  ASSERT_EQ(a.size(), b.size());
  int far = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      far += d > 80;
    }
  }
  EXPECT_EQ(far, 0);
}

QLabel* whiteLabel(const QString& text) {
  auto* label = new QLabel(text);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  return label;
}

// A layer draws as the widget does, keeps its picture while nothing
// changes, and draws anew after a change: text, a child shown, a resize.
TEST(Layer, KeepsItsPictureUntilTheWidgetChanges) {
  Window plain, layered;
  struct Parts {
    QWidget* box;
    QLabel* label;
    QLabel* extra;
  };
  auto build = [](Window& w) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    QLabel* label = whiteLabel(QStringLiteral("Avant"));
    column->addWidget(label);
    QLabel* extra = whiteLabel(QStringLiteral("Plus"));
    extra->hide();
    column->addWidget(extra);
    w.root.layout()->addWidget(box);
    return Parts{box, label, extra};
  };
  const Parts a = build(plain), b = build(layered);
  ui::layers::cache(b.box);
  ASSERT_TRUE(ui::layers::cached(b.box));
  plain.show();
  layered.show();

  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    expectAlike(plain.frame(), layered.frame());
  };
  same("first");
  const ui::layers::Counts first = ui::layers::counts(b.box);
  layered.frame();
  EXPECT_EQ(ui::layers::counts(b.box).kept, first.kept + 1);
  EXPECT_EQ(ui::layers::counts(b.box).drawn, first.drawn);

  for (const Parts& p : {a, b}) p.label->setText(QStringLiteral("Après le changement"));
  same("text");
  for (const Parts& p : {a, b}) p.extra->show();
  uitest::settle();
  same("child shown");
  plain.root.resize(300, 160);
  layered.root.resize(300, 160);
  uitest::settle();
  same("resized");
  EXPECT_GT(ui::layers::counts(b.box).drawn, first.drawn + 2);
}

// Live widgets: what holds them stays open, a figure gets a layer of its
// own and a drawing in motion is drawn straight. A change to either draws
// it anew while its neighbours keep their pictures, and the window looks
// as it does without layers.
TEST(Layer, ALiveWidgetIsDrawnAnewAloneItsNeighboursKeepTheirPictures) {
  Window plain, layered;
  struct Parts {
    QWidget* box;
    QLabel* title;
    QLabel* figure;
    QLabel* chart;
    QLabel* note;
  };
  auto build = [](Window& w) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    const Parts p{box, whiteLabel(QStringLiteral("Processeur")), whiteLabel(QStringLiteral("42 %")),
                  whiteLabel(QStringLiteral("▁▂▃")), whiteLabel(QStringLiteral("8 cœurs"))};
    for (QLabel* l : {p.title, p.figure, p.chart, p.note}) column->addWidget(l);
    ui::layers::setLive(p.figure);
    ui::layers::setLive(p.chart, ui::layers::Live::straight);
    w.root.layout()->addWidget(box);
    return p;
  };
  const Parts a = build(plain), b = build(layered);
  ui::layers::arrange(&layered.root, {});
  EXPECT_EQ(ui::layers::live(b.figure), ui::layers::Live::ownLayer);
  EXPECT_EQ(ui::layers::live(b.chart), ui::layers::Live::straight);
  EXPECT_EQ(ui::layers::live(b.title), ui::layers::Live::no);
  EXPECT_FALSE(ui::layers::cached(b.box)) << "what holds a live widget stays open";
  EXPECT_FALSE(ui::layers::cached(b.chart)) << "a drawing in motion is drawn straight";
  for (QLabel* l : {b.title, b.figure, b.note}) EXPECT_TRUE(ui::layers::cached(l)) << l->text().toStdString();
  plain.show();
  layered.show();
  expectAlike(plain.frame(), layered.frame());

  struct Step {
    const char* what;
    std::function<void(const Parts&)> change;
    QLabel* Parts::*drawnAnew;
  };
  const Step steps[] = {
      {"the figure changes", [](const Parts& p) { p.figure->setText(QStringLiteral("57 %")); }, &Parts::figure},
      {"the chart moves", [](const Parts& p) { p.chart->setText(QStringLiteral("▃▂▁")); }, &Parts::chart},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::map<QLabel*, ui::layers::Counts> before;
    for (QLabel* l : {b.title, b.figure, b.note}) before[l] = ui::layers::counts(l);
    for (const Parts& p : {a, b}) step.change(p);
    expectAlike(plain.frame(), layered.frame());
    for (QLabel* l : {b.title, b.figure, b.note}) {
      SCOPED_TRACE(l->text().toStdString());
      const int anew = l == b.*step.drawnAnew ? 1 : 0;
      EXPECT_EQ(ui::layers::counts(l).drawn, before[l].drawn + anew);
      EXPECT_EQ(ui::layers::counts(l).kept, before[l].kept + 1 - anew);
    }
  }
  // Marked no more: the next arrangement lays them in their holder's
  // layer (and none inside it).
  ui::layers::setLive(b.chart, ui::layers::Live::no);
  ui::layers::setLive(b.figure, ui::layers::Live::no);
  ui::layers::arrange(&layered.root, {});
  EXPECT_TRUE(ui::layers::cached(b.box));
  for (QLabel* l : {b.title, b.figure, b.chart, b.note}) EXPECT_FALSE(ui::layers::cached(l)) << l->text().toStdString();
  expectAlike(plain.frame(), layered.frame());
}

// A picture of a window (QWidget::render) shows the layered widget in its
// place, at 1× and 2×.
TEST(Layer, PicturesShowTheWidgetInItsPlace) {
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    Window plain, layered;
    for (Window* w : {&plain, &layered}) {
      static_cast<QVBoxLayout*>(w->root.layout())->setContentsMargins(40, 30, 10, 10);
      auto* box = new QWidget;
      (new QVBoxLayout(box))->addWidget(whiteLabel(QStringLiteral("Une ligne de texte")));
      w->root.layout()->addWidget(box);
      if (w == &layered) ui::layers::cache(box);
      w->show();
      w->frame();
    }
    auto picture = [dpr](QWidget* w) {
      QImage image(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(Qt::black);
      w->render(&image);
      return image;
    };
    expectAlike(picture(&plain.root), picture(&layered.root));
  }
}

// The arrangement: glass surfaces stay open and their contents get layers,
// a container holding a surface stays open, anything else gets a layer,
// and a widget with an effect of its own (and what holds it) gets none.
TEST(Layer, ArrangementLeavesGlassAndForeignEffectsOpen) {
  QWidget top;
  auto* column = new QVBoxLayout(&top);
  auto* text = new QLabel(QStringLiteral("Titre"));
  column->addWidget(text);
  auto* holder = new QWidget;
  auto* inner = new QVBoxLayout(holder);
  auto* content = new QWidget;
  auto* card = new ui::GlassSurface(content, ui::ZGlass::regular(), ui::GlassShape::rounded(22));
  auto* beside = new QLabel(QStringLiteral("À côté"));
  inner->addWidget(card);
  inner->addWidget(beside);
  column->addWidget(holder);
  auto* faded = new QWidget;
  auto* fadedColumn = new QVBoxLayout(faded);
  auto* button = new QLabel(QStringLiteral("Estompé"));
  auto* effect = new QGraphicsOpacityEffect(button);
  effect->setOpacity(0.5);
  button->setGraphicsEffect(effect);
  fadedColumn->addWidget(button);
  column->addWidget(faded);

  ui::layers::arrange(&top, {card});
  EXPECT_TRUE(ui::layers::cached(text));
  EXPECT_FALSE(ui::layers::cached(holder));
  EXPECT_FALSE(ui::layers::cached(card));
  EXPECT_TRUE(ui::layers::cached(content));
  EXPECT_TRUE(ui::layers::cached(beside));
  EXPECT_FALSE(ui::layers::cached(faded));
  EXPECT_EQ(button->graphicsEffect(), effect);

  // The holder's label comes to hold glass: it loses its layer.
  auto* late = new ui::GlassSurface(new QWidget, ui::ZGlass::regular(), ui::GlassShape::capsule());
  (new QVBoxLayout(beside))->addWidget(late);
  ui::layers::arrange(&top, {card, late});
  EXPECT_FALSE(ui::layers::cached(beside));
  EXPECT_TRUE(ui::layers::cached(late->content()));
}

// The material composed without a painter matches the painter's material
// over the same backdrop, inside the outline and on its edge.
TEST(Layer, GlassMaterialMatchesThePaintersMaterial) {
  ui::GlassBackdrop backdrop;
  backdrop.picture = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) backdrop.picture.setPixel(x, y, qRgb(20 + 4 * x, 10 + 3 * y, 90 - 2 * x));
  backdrop.scaleX = 8;
  backdrop.scaleY = 8;
  backdrop.pad = 4;
  const QPoint at(30, 20);
  const QSize size(160, 120);
  for (const auto& glass : {ui::ZGlass::regular(), ui::ZGlass::regular(QColor(255, 80, 40, 60))}) {
    // The painter's road: the backdrop scaled smoothly over the window,
    // the part under the surface cut out, the material painted over it.
    QImage window(320, 240, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter p(&window);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(-4 * 8, -4 * 8, 40 * 8, 30 * 8), backdrop.picture);
    }
    const QImage under = window.copy(QRect(at, size));
    QImage painted(size, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
      QPainter p(&painted);
      ui::glass::paintMaterial(p, QRectF(QPointF(0, 0), QSizeF(size)), glass, ui::GlassShape::rounded(22), &under);
    }
    QImage composed;
    ui::glass::materialInto(composed, backdrop, at, size, 1.0, glass,
                            ui::glass::outlineMask(size, 1.0, ui::GlassShape::rounded(22)));
    ASSERT_EQ(composed.size(), size);
    int worstInside = 0, worstEdge = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = painted.pixel(x, y), b = composed.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        (qAlpha(a) == 255 ? worstInside : worstEdge) = std::max(qAlpha(a) == 255 ? worstInside : worstEdge, d);
      }
    }
    EXPECT_LE(worstInside, 3);
    EXPECT_LE(worstEdge, 64);
  }
}

}  // namespace
