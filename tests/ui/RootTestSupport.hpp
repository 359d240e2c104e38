#pragma once
// What the root view and sidebar tests share: a state object on fake
// services (with fake samplers, so a performance sample can be counted),
// fake interface services that count their calls, and plain screens that
// count when they are told they appear and disappear.
#include "engine/DiskAccess.hpp"
#include "platform/Defaults.hpp"
#include "platform/DiskAccessGate.hpp"
#include "state/FakePerformance.hpp"
#include "state/FakeSpace.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace roottest {

// How often each screen was told it appeared and disappeared, by section.
struct Presence {
  std::map<Section, int> appeared;
  std::map<Section, int> disappeared;
  int totalAppeared() const {
    int n = 0;
    for (const auto& [s, count] : appeared) n += count;
    return n;
  }
};

class ProbeScreen : public ui::Screen {
 public:
  ProbeScreen(Section section, std::shared_ptr<Presence> presence)
      : section_(section), presence_(std::move(presence)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new ui::Header(section, QStringLiteral("Un écran de démonstration, rempli plus tard."), this));
    auto* card = new ui::Card(this);
    auto* text = new ui::WrapLabel(QStringLiteral("Une carte de verre posée sur l'aurore : le fond flou passe dessous."), card);
    card->bodyLayout()->addWidget(text);
    column->addWidget(card);
    column->addStretch(1);
  }
  void appeared() override { ++presence_->appeared[section_]; }
  void disappeared() override { ++presence_->disappeared[section_]; }

 private:
  Section section_;
  std::shared_ptr<Presence> presence_;
};

inline ui::ScreenFactory probeFactory(std::shared_ptr<Presence> presence) {
  return [presence](Section section, Store&) -> ui::Screen* { return new ProbeScreen(section, presence); };
}

// Switches the disk-access gate on for its lifetime.
struct GateOn {
  GateOn() { platform::setDiskAccessGateForTests(true); }
  ~GateOn() { platform::setDiskAccessGateForTests(std::nullopt); }
};

class RootFixture : public ::testing::Test {
 protected:
  RootFixture() : scoped_(fakeServices()) {}

  ui::Services fakeServices() {
    ui::Services s;
    s.startUpdater = [this] { ++updaterStarts; };
    s.requestDiskAccess = [this] { ++accessRequests; };
    s.canRequestDiskAccess = [this] { return accessPane; };
    s.revealApp = [this] { ++appReveals; };
    s.revealJournal = [this] { ++journalReveals; };
    return s;
  }

  // A state object on fakes; `realProbe` reads disk access through the
  // real probe (with the gate on, the throw-away home decides).
  std::unique_ptr<Store> makeStore(bool realProbe = false) {
    StoreServices s = statetest::fakeServices(rec, clock);
    perftest::addFakePerformance(s, perf);
    statetest::addSpaceFakes(s, rec, space);
    s.diskAccessGranted = realProbe ? std::function<bool()>([] { return DiskAccess::granted(); })
                                    : std::function<bool()>([] { return true; });
    s.watchActivation = [this](QObject*, std::function<void()> onActivate) { activations.push_back(std::move(onActivate)); };
    return std::make_unique<Store>(s);
  }

  std::unique_ptr<ui::RootView> makeRoot(Store& store) {
    auto root = std::make_unique<ui::RootView>(store, roottest::probeFactory(presence));
    root->aurora()->setClock([] { return 820'000'000.0; });
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1100, 720);
    return root;
  }

  // A root view already past its first run, shown (live or for pictures).
  std::unique_ptr<ui::RootView> shownRoot(Store& store, bool live) {
    platform::defaults::set("onboarded", true);
    auto root = makeRoot(store);
    root->setLive(live);
    root->show();
    uitest::settle();
    return root;
  }

  testsupport::TestEnv env;
  statetest::ManualClock clock;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  std::shared_ptr<perftest::FakePerformance> perf = std::make_shared<perftest::FakePerformance>(rec);
  std::shared_ptr<statetest::SpaceFakes> space = std::make_shared<statetest::SpaceFakes>();
  std::shared_ptr<Presence> presence = std::make_shared<Presence>();
  std::vector<std::function<void()>> activations;
  int updaterStarts = 0;
  int accessRequests = 0;
  bool accessPane = true;  // the system's access settings exist
  int appReveals = 0;
  int journalReveals = 0;

 private:
  ui::ScopedServices scoped_;
};

inline void expectGoodPictures(QWidget* window, const std::string& screen, const std::string& state) {
  for (const std::string& p : uitest::pictures(window, screen, state)) ADD_FAILURE() << p;
}

}  // namespace roottest
