/*
 * Builds two switches in one settings group and forwards their clicks to the store. The automatic
 * cleaning switch gets its value at construction, while the log-in switch starts off and is set
 * when start() receives the answer from a worker.
 */
#include "ui/screens/GeneralSettings.hpp"

#include "ui/foundation/Layouts.hpp"

#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Settings.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/foundation/Theme.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {


}  // namespace

GeneralSettings::GeneralSettings(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  login_ = new Switch(false);
  login_->setObjectName(QStringLiteral("login"));
  connect(login_, &Switch::clicked, this, [this](bool on) {
    // The log-in item changes off the GUI thread; nothing waits for it here.
    store_.setLaunchAtLogin(on);
  });
  // A change still pending in the store wins over the value the service reports, so a rebuilt pane
  // shows the user's last choice. With neither a pending value nor a service, the switch is off.
  const bool autoClean =
      store_.autoCleanPending().value_or(services().autoCleanEnabled ? services().autoCleanEnabled() : false);
  auto_ = new Switch(autoClean);
  auto_->setObjectName(QStringLiteral("autoClean"));
  connect(auto_, &Switch::clicked, this, [this](bool on) { store_.setAutoClean(on); });

  auto* group = new SettingsGroup(QStringLiteral("Au quotidien"), std::nullopt, nullptr, this);
  group->addRow(new SettingRow(QStringLiteral("Barre des menus au démarrage"),
                               QStringLiteral("Mesures en direct et nettoyage rapide en haut de l'écran"),
                               QStringLiteral("drop"), login_));
  group->addRow(divider(nullptr));
  group->addRow(new SettingRow(QStringLiteral("Nettoyage automatique le dimanche"),
                               QStringLiteral("Seulement les caches sans risque, avec une notification"),
                               QStringLiteral("calendar"), auto_));
  column->addWidget(group);
}

void GeneralSettings::start() {
  auto ask = services().launchAtLoginEnabled;
  if (!ask) return;
  // The question runs at utility priority on the shared workers, and the answer is tied to this
  // pane as its context. Without the service, start() returns earlier and the switch stays as it
  // was.
  work::then<bool>(work::shared(), work::Priority::utility, this, ask, [this](bool on) { login_->setChecked(on); });
}

}  // namespace ui
