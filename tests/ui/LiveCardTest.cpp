// The live chart: fixed scales, no axes, clipped to its area, points that
// move only vertically; the card around it shows its texts as given.
#include "support/TestEnv.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/LiveCard.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/UiPictures.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QPainterPath>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ui::LiveChart;

const QRectF kArea(0, 0, 590, 100);

// Whether any pixel of the row has some colour.
bool rowPainted(const QImage& image, int y) {
  for (int x = 0; x < image.width(); ++x) {
    if (qAlpha(image.pixel(x, y)) > 0) return true;
  }
  return false;
}

QImage paint(LiveChart& chart, int width) {
  chart.resize(width, LiveChart::kHeight);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(LiveChart, PointsStandOnFixedScales) {
  struct Case {
    std::vector<double> history;
    std::vector<QPointF> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{0.5}, {{0, 50}}},
      {{0, 0.5, 1}, {{0, 100}, {10, 50}, {20, 0}}},
      {{0.25, 2.0}, {{0, 75}, {10, -100}}},  // beyond the scale: left to the clip
  };
  for (const Case& c : cases) {
    const std::vector<QPointF> got = LiveChart::points(c.history, kArea);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x(), c.want[i].x(), 1e-9) << i;
      EXPECT_NEAR(got[i].y(), c.want[i].y(), 1e-9) << i;
    }
  }
  // Thirty samples end at x = 29, not at the right edge.
  const std::vector<QPointF> thirty = LiveChart::points(std::vector<double>(30, 0.3), kArea);
  EXPECT_NEAR(thirty.back().x(), 29 * 10, 1e-9);
  // Sixty span the whole width.
  EXPECT_NEAR(LiveChart::points(std::vector<double>(60, 0.3), kArea).back().x(), 590, 1e-9);
}

TEST(LiveChart, TheCurvePassesThroughEverySample) {
  const std::vector<QPointF> pts = LiveChart::points({0.1, 0.9, 0.2, 0.2, 0.7}, kArea);
  const QPainterPath path = LiveChart::curve(pts);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(path.elementAt(0), pts[0]);
  EXPECT_EQ(path.currentPosition(), pts.back());
  // One cubic segment per pair of neighbours, ending on each sample.
  int ends = 0;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::CurveToElement) {
      const QPainterPath::Element end = path.elementAt(i + 2);
      EXPECT_EQ(QPointF(end.x, end.y), pts[static_cast<std::size_t>(++ends)]);
    }
  }
  EXPECT_EQ(ends, 4);
  EXPECT_TRUE(LiveChart::curve(LiveChart::points({0.4}, kArea)).isEmpty());
}

TEST(LiveChart, DrawsNothingWithoutHistoryAndClipsAboveTheScale) {
  LiveChart empty(Qt::magenta);
  const QImage none = paint(empty, 300);
  for (int y = 0; y < none.height(); ++y) EXPECT_FALSE(rowPainted(none, y)) << y;

  LiveChart full(Qt::magenta);
  full.setHistory(std::vector<double>(60, 3.0));
  const QImage clipped = paint(full, 300);
  EXPECT_EQ(clipped.height(), LiveChart::kHeight);
  // The line is cut at the top edge; the area fills down to the bottom.
  EXPECT_TRUE(rowPainted(clipped, 0));
  EXPECT_TRUE(rowPainted(clipped, clipped.height() - 1));

  LiveChart half(Qt::magenta);
  half.setHistory(std::vector<double>(60, 0.5));
  const QImage middle = paint(half, 300);
  EXPECT_FALSE(rowPainted(middle, 10)) << "nothing above a line at half height";
  EXPECT_TRUE(rowPainted(middle, LiveChart::kHeight / 2));
}

TEST(LiveChart, NewSamplesMovePointsVerticallyOnly) {
  ui::motion::setReduced(false);
  LiveChart chart(Qt::cyan);
  chart.setHistory({0.1, 0.2, 0.3});
  chart.setHistory({0.1, 0.2, 0.3});  // the same history changes nothing
  // Wait for nothing: under full motion the spring starts from where each
  // index stood.
  chart.setHistory({0.2, 0.3, 0.4, 0.5});
  ASSERT_EQ(chart.shown().size(), 4u);
  EXPECT_LE(chart.shown()[0], 0.2);
  EXPECT_GE(chart.shown()[0], 0.1);
  EXPECT_DOUBLE_EQ(chart.shown()[3], 0.5) << "a new index starts at its own height";
  EXPECT_EQ(chart.history(), (std::vector<double>{0.2, 0.3, 0.4, 0.5}));
  ui::motion::setReduced(true);
  chart.setHistory({0.9});
  EXPECT_EQ(chart.shown(), std::vector<double>{0.9}) << "reduced motion jumps to the end";
}

// The motion: a history whose drawn points stay (only a new point comes,
// or a change under a thousandth of the height) starts none; a change
// moves the points until every one is within a thousandth of the height of
// its place, then the frames stop with each point at its place, before the
// spring's own end.
TEST(LiveChart, MovesOnlyWhileAPointCanBeSeenMoving) {
  ui::motion::setReduced(false);
  LiveChart chart(Qt::cyan);
  struct Still {
    const char* what;
    std::vector<double> history;
  };
  const Still still[] = {
      {"the first points", {0.1, 0.2, 0.3}},
      {"a new point", {0.1, 0.2, 0.3, 0.4}},
      {"a change too small to be seen", {0.1, 0.2, 0.3, 0.4005}},
  };
  for (const Still& s : still) {
    chart.setHistory(s.history);
    EXPECT_FALSE(chart.moving()) << s.what;
    EXPECT_EQ(chart.shown(), s.history) << s.what;
  }

  const std::vector<double> before = chart.shown(), after = {0.2, 0.3, 0.4, 0.5005};
  chart.setHistory(after);
  ASSERT_TRUE(chart.moving());
  double distance = 0;
  for (std::size_t i = 0; i < after.size(); ++i) distance = std::max(distance, std::abs(after[i] - before[i]));
  auto* motion = chart.findChild<QVariantAnimation*>();
  ASSERT_NE(motion, nullptr);
  // The first millisecond at which the farthest point is within a
  // thousandth of its place.
  const ui::motion::Spring spring{0.5, 1.0};
  int arrival = 0;
  while ((1 - ui::motion::springProgress(spring, arrival / 1000.0)) * distance >= LiveChart::kArrived) ++arrival;
  EXPECT_LT(arrival, motion->duration()) << "the frames stop before the spring's end";
  motion->setCurrentTime(arrival - 1);
  EXPECT_TRUE(chart.moving());
  EXPECT_NE(chart.shown(), after);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_LT(std::abs(after[i] - chart.shown()[i]), 2 * LiveChart::kArrived) << "nearly there";
  }
  motion->setCurrentTime(arrival);
  EXPECT_FALSE(chart.moving());
  EXPECT_EQ(chart.shown(), after);
  ui::motion::setReduced(true);
}

TEST(LiveCard, ShowsItsTextsAsGivenAndPictures) {
  testsupport::TestEnv env;
  std::vector<double> history;
  for (int i = 0; i < 42; ++i) history.push_back(0.3 + 0.25 * std::sin(i / 4.0));
  auto* cpu = new ui::LiveCard(QStringLiteral("Processeur"), QStringLiteral("42 %"), history,
                               ui::theme::named(ui::Named::pink), QStringLiteral("8 cœurs"));
  auto* memory = new ui::LiveCard(QStringLiteral("Mémoire"), QStringLiteral("<b>61 %</b>"), {},
                                  ui::theme::named(ui::Named::purple), QStringLiteral("a & b"));
  EXPECT_EQ(cpu->title(), QStringLiteral("Processeur"));
  EXPECT_EQ(cpu->value(), QStringLiteral("42 %"));
  EXPECT_EQ(memory->value(), QStringLiteral("<b>61 %</b>"));
  EXPECT_EQ(memory->detail(), QStringLiteral("a & b"));
  memory->set(QStringLiteral("62 %"), {0.6}, QStringLiteral("1 Go / 2 Go"));
  EXPECT_EQ(memory->value(), QStringLiteral("62 %"));
  EXPECT_EQ(memory->chart()->history(), std::vector<double>{0.6});

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  for (ui::LiveCard* c : {cpu, memory}) {
    auto* card = new ui::Card;
    card->bodyLayout()->addWidget(c);
    row->addWidget(card);
  }
  auto window = uitest::window(content);
  for (const std::string& p : uitest::pictures(window.get(), "livecard", "two-cards")) ADD_FAILURE() << p;
}

}  // namespace
