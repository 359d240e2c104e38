#include "platform/Secrets.hpp"

#include <libsecret/secret.h>

#include <mutex>

namespace platform::secrets {
namespace {

// Errors that mean no key store is reachable at all: no session bus, or
// nothing owns (and nothing can start) the Secret Service on it.
bool isNoService(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == G_DBUS_ERROR) {
    return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
           error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
           error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_FILE_NOT_FOUND ||
           error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED || error->code == G_DBUS_ERROR_SPAWN_FAILED;
  }
  // g_bus_get() without a session bus address (and nothing to autolaunch).
  return error->domain == G_IO_ERROR &&
         (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_NOT_SUPPORTED ||
          error->code == G_IO_ERROR_FAILED || error->code == G_IO_ERROR_CONNECTION_REFUSED);
}

class LibSecret final : public Backend {
 public:
  std::optional<std::string> lookup(const Item& item) override {
    const SecretSchema schema = schemaOf(item);
    gchar* value = nullptr;
    GError* error = withReconnect([&](GError** err) {
      value = secret_password_lookup_sync(&schema, nullptr, err, "service", item.service.c_str(), "account",
                                          item.account.c_str(), nullptr);
    });
    if (error != nullptr) g_error_free(error);
    if (value == nullptr) return std::nullopt;
    std::string out(value);
    secret_password_free(value);
    return out;
  }

  std::optional<Failure> store(const Item& item, const std::string& secret) override {
    const SecretSchema schema = schemaOf(item);
    gboolean ok = FALSE;
    GError* error = withReconnect([&](GError** err) {
      ok = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, item.schema.c_str(), secret.c_str(),
                                      nullptr, err, "service", item.service.c_str(), "account",
                                      item.account.c_str(), nullptr);
    });
    return outcome(ok, error);
  }

  std::optional<Failure> clear(const Item& item) override {
    const SecretSchema schema = schemaOf(item);
    GError* error = withReconnect([&](GError** err) {
      secret_password_clear_sync(&schema, nullptr, err, "service", item.service.c_str(), "account",
                                 item.account.c_str(), nullptr);
    });
    // FALSE without an error only means that nothing matched.
    return outcome(TRUE, error);
  }

 private:
  // libsecret's password calls share one Secret Service connection per
  // process, with its open session and the daemon's own name. When the
  // daemon stopped and started again, every call through that connection
  // fails: the session is unknown, and the old daemon's name has no owner
  // (an error that reads as no service at all). So any failure drops the
  // connection and runs `call` once more on a new one; the error returned,
  // if any, is that of the second run. `call` reports its error through its
  // argument.
  template <typename Call>
  static GError* withReconnect(Call&& call) {
    GError* error = nullptr;
    call(&error);
    if (error == nullptr) return nullptr;
    g_clear_error(&error);
    secret_service_disconnect();
    call(&error);
    return error;
  }

  static SecretSchema schemaOf(const Item& item) {
    SecretSchema schema{};
    schema.name = item.schema.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }

  static std::optional<Failure> outcome(gboolean ok, GError* error) {
    if (error != nullptr) {
      const Failure f = isNoService(error) ? Failure::NoService : Failure::Failed;
      g_error_free(error);
      return f;
    }
    if (!ok) return Failure::Failed;
    return std::nullopt;
  }
};

std::mutex gMutex;
std::shared_ptr<Backend> gBackend;

std::shared_ptr<Backend> backend() {
  std::lock_guard lock(gMutex);
  if (!gBackend) gBackend = std::make_shared<LibSecret>();
  return gBackend;
}

}  // namespace

std::optional<std::string> lookup(const Item& item) { return backend()->lookup(item); }
std::optional<Failure> store(const Item& item, const std::string& secret) {
  return backend()->store(item, secret);
}
std::optional<Failure> clear(const Item& item) { return backend()->clear(item); }

void setBackendForTests(std::shared_ptr<Backend> replacement) {
  std::lock_guard lock(gMutex);
  gBackend = std::move(replacement);
}

}  // namespace platform::secrets
