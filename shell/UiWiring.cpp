/*
 * Puts two shell functions, not their results, into the interface's shared service table.
 */
#include "shell/UiWiring.hpp"

#include "shell/Automation.hpp"
#include "shell/LaunchAtLogin.hpp"
#include "ui/foundation/Services.hpp"

void wireUiServices() {
  ui::Services& s = ui::services();
  s.autoCleanEnabled = &AutoClean::isEnabled;
  s.launchAtLoginEnabled = &LaunchAtLogin::enabled;
}
