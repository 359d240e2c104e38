#pragma once
// Connections to the D-Bus message buses through libdbus: each caller opens
// a private connection of its own for one exchange and closes it again, so
// nothing is shared between threads and no bus is ever started.
#include <dbus/dbus.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::bus {

struct ConnectionCloser {
  void operator()(DBusConnection* connection) const;
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

// The user's session bus: DBUS_SESSION_BUS_ADDRESS when set, else the
// per-user socket "$XDG_RUNTIME_DIR/bus" when it exists.
std::optional<std::string> sessionAddress();

// The machine's system bus: DBUS_SYSTEM_BUS_ADDRESS when set, else the
// standard socket "/var/run/dbus/system_bus_socket".
std::string systemAddress();

// A private connection to the bus at `address`, registered on it; null when
// no bus answers there. The process never exits when it is cut.
Connection open(const std::string& address);

}  // namespace platform::bus
