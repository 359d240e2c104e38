#pragma once
// The desktop's key store (the Secret Service, through libsecret) for the
// few secrets the program keeps. A secret is never written to a file of the
// program's own. One item is found by its schema name and two attributes,
// "service" and "account", in the default collection; storing replaces the
// item with the same attributes. Tests replace the backend.
#include <memory>
#include <optional>
#include <string>

namespace platform::secrets {

struct Item {
  std::string schema;   // "com.tovarek.zelvanclean.ai"
  std::string service;  // attribute "service"
  std::string account;  // attribute "account"
};

enum class Failure {
  NoService,  // no Secret Service answers on this session
  Failed,     // any other refusal (locked collection, dismissed prompt...)
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The stored secret, or nothing (absent, unreadable, no service).
  virtual std::optional<std::string> lookup(const Item& item) = 0;
  // Stores `secret` in place of any item with the same attributes.
  virtual std::optional<Failure> store(const Item& item, const std::string& secret) = 0;
  // Removes the items with these attributes; nothing there is a success.
  virtual std::optional<Failure> clear(const Item& item) = 0;
};

std::optional<std::string> lookup(const Item& item);
std::optional<Failure> store(const Item& item, const std::string& secret);
std::optional<Failure> clear(const Item& item);

// Installs the backend every later call uses; null puts libsecret back.
void setBackendForTests(std::shared_ptr<Backend> backend);

}  // namespace platform::secrets
