#include "shell/StoreWiring.hpp"

#include "shell/RenameMigration.hpp"

StoreServices appStoreServices() {
  StoreServices services = StoreServices::real();
  services.afterCreation = &RenameMigration::run;
  return services;
}
