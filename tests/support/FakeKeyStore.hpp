#pragma once
// An in-memory key store for tests, installed in place of the Secret
// Service; it can be told to refuse like a locked or missing keyring.
#include "platform/Secrets.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

struct FakeKeyStore : platform::secrets::Backend {
  std::map<std::string, std::string> items;  // keyOf(item) -> secret
  std::optional<platform::secrets::Failure> refuse;
  int stores = 0;

  static std::string keyOf(const platform::secrets::Item& item) {
    return item.schema + "|" + item.service + "/" + item.account;
  }
  std::optional<std::string> lookup(const platform::secrets::Item& item) override {
    const auto it = items.find(keyOf(item));
    return it == items.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<platform::secrets::Failure> store(const platform::secrets::Item& item,
                                                  const std::string& secret) override {
    ++stores;
    if (refuse) return refuse;
    items[keyOf(item)] = secret;
    return std::nullopt;
  }
  std::optional<platform::secrets::Failure> clear(const platform::secrets::Item& item) override {
    if (refuse) return refuse;
    items.erase(keyOf(item));
    return std::nullopt;
  }
};

// Installs a fake store for one scope.
struct FakeKeyStoreGuard {
  std::shared_ptr<FakeKeyStore> store = std::make_shared<FakeKeyStore>();
  FakeKeyStoreGuard() { platform::secrets::setBackendForTests(store); }
  ~FakeKeyStoreGuard() { platform::secrets::setBackendForTests(nullptr); }
  FakeKeyStoreGuard(const FakeKeyStoreGuard&) = delete;
  FakeKeyStoreGuard& operator=(const FakeKeyStoreGuard&) = delete;
};

}  // namespace testsupport
