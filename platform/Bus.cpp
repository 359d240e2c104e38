/*
 * Finds the addresses of the D-Bus session and system buses and opens private connections to them.
 * A caller gets an address from sessionAddress or systemAddress and passes it to open, which
 * connects and registers. Failures come back as an empty result without the error text.
 */
#include "platform/Bus.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace platform::bus {

void ConnectionCloser::operator()(DBusConnection* connection) const {
  // libdbus requires a private connection to be closed before its last reference is dropped.
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

std::optional<std::string> sessionAddress() {
  if (const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS"); addr != nullptr && addr[0] != '\0') {
    return std::string(addr);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  const std::string socketPath = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  // Escape the path as a D-Bus address value ("," ";" "=" and the like).
  std::string escaped;
  // The unsigned type keeps c >> 4 between 0 and 15 for bytes above 0x7F. A space, 0x20, becomes
  // "%20".
  for (unsigned char c : socketPath) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '/' || c == '.' || c == '*';
    if (plain) {
      escaped += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      escaped += '%';
      escaped += hex[c >> 4];
      escaped += hex[c & 0xF];
    }
  }
  return "unix:path=" + escaped;
}

std::string systemAddress() {
  if (const char* addr = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); addr != nullptr && addr[0] != '\0') {
    return std::string(addr);
  }
  return "unix:path=/var/run/dbus/system_bus_socket";
}

Connection open(const std::string& address) {
  static std::once_flag threadsOnce;
  // Sets up libdbus locking once, before the first connection is made here.
  std::call_once(threadsOnce, [] { dbus_threads_init_default(); });

  DBusError err;
  dbus_error_init(&err);
  DBusConnection* raw = dbus_connection_open_private(address.c_str(), &err);
  if (raw == nullptr) {
    dbus_error_free(&err);
    return nullptr;
  }
  Connection connection(raw);
  // Losing the bus must not let libdbus end the whole process.
  dbus_connection_set_exit_on_disconnect(raw, FALSE);
  // Registering gets the connection its unique name, which the bus demands before other messages.
  if (!dbus_bus_register(raw, &err)) {
    dbus_error_free(&err);
    return nullptr;
  }
  return connection;
}

}  // namespace platform::bus
