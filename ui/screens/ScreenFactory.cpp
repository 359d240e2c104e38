/*
 * Maps each section to a newly built screen, and hands that mapping to the root view as a function
 * pointer.
 */
#include "ui/screens/ScreenFactory.hpp"

#include "ui/screens/AdvisorView.hpp"
#include "ui/screens/AppsView.hpp"
#include "ui/screens/CleanupView.hpp"
#include "ui/screens/ClutterView.hpp"
#include "ui/screens/HistoryView.hpp"
#include "ui/screens/PerformanceView.hpp"
#include "ui/screens/PrivacyView.hpp"
#include "ui/screens/ProtectionView.hpp"
#include "ui/screens/SettingsView.hpp"
#include "ui/screens/SmartView.hpp"
#include "ui/screens/StorageView.hpp"
#include "ui/screens/UpdatesView.hpp"

namespace ui::screens {

// Each call builds a new screen and caches nothing. No parent is passed, so the caller has to take
// ownership. A new section needs its case here.
Screen* make(Section section, Store& store) {
  switch (section) {
    case Section::smart: return new SmartView(store);
    case Section::advisor: return new AdvisorView(store);
    case Section::storage: return new StorageView(store);
    case Section::cleanup: return new CleanupView(store);
    case Section::protection: return new ProtectionView(store);
    case Section::performance: return new PerformanceView(store);
    case Section::apps: return new AppsView(store);
    case Section::updates: return new UpdatesView(store);
    case Section::privacy: return new PrivacyView(store);
    case Section::clutter: return new ClutterView(store);
    case Section::history: return new HistoryView(store);
    case Section::settings: return new SettingsView(store);
  }
  // Reached only by a value outside the listed sections, so a caller must be ready for null.
  return nullptr;
}

ScreenFactory factory() { return &make; }

}  // namespace ui::screens
