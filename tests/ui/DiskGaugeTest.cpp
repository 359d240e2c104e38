/*
 * Checks the disk gauge at two levels: its static fraction and colour rules on plain numbers, then
 * a live gauge reading a store. The fixture's makeStore must run before a gauge is built, as it
 * fills the store from fake services and waits for the sample to arrive. The live tests then
 * follow a click from the gauge to the store's section and to the journal, where opening a section
 * leaves an event.
 */
#include "ui/foundation/DiskGauge.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/UiPictures.hpp"

#include "state/FakeServices.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

monitor::SystemSnapshot disk(std::int64_t free, std::int64_t total) {
  monitor::SystemSnapshot s;
  s.diskFree = free;
  s.diskTotal = total;
  return s;
}

TEST(DiskGauge, UsedFractionAndItsColour) {
  const QColor indigo = ui::theme::named(ui::Named::indigo);
  const QColor orange = ui::theme::named(ui::Named::orange);
  // The colour changes strictly above 0.85: 150 free of 1000 is (1000 - 150) / 1000 = 0.85 and
  // stays indigo, while 149 free gives 0.851 and turns orange. Totals of zero or less count as
  // empty, which avoids a division by zero.
  const struct {
    const char* what;
    std::int64_t free, total;
    double fraction;
    QColor tint;
  } cases[] = {
      {"0.85 used stays indigo", 150, 1000, 0.85, indigo},
      {"0.851 used turns orange", 149, 1000, 0.851, orange},
      {"no sample yet: empty, indigo", 0, 0, 0, indigo},
      {"negative total: empty", 10, -5, 0, indigo},
      {"free above total: clamped to 0", 2000, 1000, 0, indigo},
      {"nothing free: full, orange", 0, 1000, 1, orange},
  };
  for (const auto& c : cases) {
    const double f = ui::DiskGauge::usedFraction(disk(c.free, c.total));
    EXPECT_NEAR(f, c.fraction, 1e-12) << c.what;
    // The tint is taken from the computed fraction, not the expected one, so a rounding error at
    // the 0.85 limit would show here.
    EXPECT_EQ(ui::DiskGauge::barTint(f), c.tint) << c.what;
  }
}

class DiskGaugeStore : public ::testing::Test {
 protected:
  Store& makeStore(monitor::SystemSnapshot snapshot) {
    StoreServices s = statetest::fakeServices(rec, clock);
    // The snapshot is captured by value because the store calls this after makeStore's parameter
    // is gone.
    s.systemSnapshot = [snapshot] { return snapshot; };
    s.readHealth = [] { return monitor::MacHealth{}; };
    s.sampleProcesses = [] { return ProcessList{}; };
    store = std::make_unique<Store>(s);
    // A zero total stands for no sample yet: the refresh is skipped and the store keeps its
    // initial snapshot.
    if (snapshot.diskTotal != 0) {
      store->refreshPerformance();
      statetest::waitFor([&] { return store->snapshot().diskTotal == snapshot.diskTotal; });
    }
    return *store;
  }

  testsupport::TestEnv env;
  statetest::ManualClock clock;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  // Declared last, so it is destroyed first, before the recorder, clock and environment set up
  // ahead of it.
  std::unique_ptr<Store> store;
};

TEST_F(DiskGaugeStore, ShowsTheLastSampleAndOpensStorage) {
  makeStore(disk(123'450'000'000, 500'000'000'000));
  auto* gauge = new ui::DiskGauge(*store);
  EXPECT_EQ(gauge->freeText(), QStringLiteral("123,45\u00A0Go libres"));
  // 123.45 of 500 free leaves 1 - 0.2469 = 0.7531 used.
  EXPECT_NEAR(gauge->fraction(), 1 - 123.45 / 500, 1e-12);
  // As wide as the sidebar.
  auto* holder = new QWidget;
  holder->setFixedWidth(220);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(gauge);
  auto window = uitest::window(holder);
  EXPECT_EQ(uitest::pictures(window.get(), "gauge", "sample"), std::vector<std::string>{});

  // A click anywhere on the padded rectangle opens storage, once.
  QTest::mouseClick(gauge, Qt::LeftButton, {}, QPoint(3, gauge->height() - 3));
  EXPECT_EQ(store->section(), Section::storage);
  QTest::mouseClick(gauge, Qt::LeftButton, {}, QPoint(gauge->width() / 2, gauge->height() / 2));
  EXPECT_EQ(store->section(), Section::storage);
  // Two clicks but one event: the second finds storage already open and records nothing.
  EXPECT_EQ(testsupport::journalEvents("open_section").size(), 1u);
}

TEST_F(DiskGaugeStore, BeforeTheFirstSample) {
  makeStore(disk(0, 0));
  ui::DiskGauge gauge(*store);
  // Zero takes the singular in French, hence "libre" here and "libres" above.
  EXPECT_EQ(gauge.freeText(), QStringLiteral("0\u00A0octet libre"));
  EXPECT_EQ(gauge.fraction(), 0);
  store->setSection(Section::storage);
  // Counted after setSection, so that an event from that call is not mistaken for one from the
  // click.
  const auto before = testsupport::journalEvents("open_section").size();
  gauge.click();
  EXPECT_EQ(testsupport::journalEvents("open_section").size(), before);
}

}  // namespace
