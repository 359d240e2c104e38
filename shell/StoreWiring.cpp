/*
 * Starts from the real services and replaces five entries with functions of the shell and the
 * session; nothing runs here, only pointers are stored for later calls.
 */
#include "shell/StoreWiring.hpp"

#include "platform/Session.hpp"
#include "shell/Automation.hpp"
#include "shell/LaunchAtLogin.hpp"
#include "shell/RenameMigration.hpp"
#include "state/StoreServices.hpp"

StoreServices appStoreServices() {
  StoreServices services = StoreServices::real();
  services.afterCreation = &RenameMigration::run;
  services.quickClean = &QuickClean::run;
  services.restart = &platform::session::restart;
  services.setAutoClean = &AutoClean::setEnabled;
  services.setLaunchAtLogin = &LaunchAtLogin::setEnabled;
  return services;
}
