#pragma once
// Restarting the computer. The desktop's session manager is asked first
// (GNOME's org.gnome.SessionManager on the session bus), so that running
// applications can save their work and the desktop can still ask the user;
// without one, logind's Reboot on the system bus, interactive so that
// polkit may ask for a password.
#include <optional>
#include <string>

namespace platform::session {

// Where the two services are looked for.
struct Buses {
  std::optional<std::string> session;  // nothing: no session bus
  std::optional<std::string> system;   // nothing: no system bus
};

// The user's session bus and the machine's system bus.
Buses standardBuses();

// Asks for a restart on `buses`: nothing once a service accepted it, else a
// French error text. Tests pass buses of their own.
std::optional<std::string> restartOn(const Buses& buses);

// restartOn(standardBuses()).
std::optional<std::string> restart();

}  // namespace platform::session
