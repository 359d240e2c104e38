#include "platform/Session.hpp"

#include "platform/Bus.hpp"

#include <dbus/dbus.h>

#include <cstring>
#include <memory>

namespace platform::session {

namespace {

// GNOME answers at once (it shows its own end-of-session dialog); logind
// may wait for the user to type a password.
constexpr int kSessionManagerTimeoutMs = 30'000;
constexpr int kLogindTimeoutMs = 120'000;

const std::string kNobodyAnswers =
    "Impossible de redémarrer : ni le gestionnaire de session ni logind ne répondent.";

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

enum class Outcome { Accepted, Absent, Refused };

struct Answer {
  Outcome outcome = Outcome::Absent;
  std::string error;  // the D-Bus error name when refused
};

// Sends `message` on `address` and waits for the answer.
Answer call(const std::optional<std::string>& address, DBusMessage* message, int timeoutMs) {
  if (!address || message == nullptr) return {};
  const bus::Connection connection = bus::open(*address);
  if (!connection) return {};
  DBusError err;
  dbus_error_init(&err);
  Message reply(dbus_connection_send_with_reply_and_block(connection.get(), message, timeoutMs, &err));
  if (reply) return {Outcome::Accepted, {}};
  Answer answer{Outcome::Refused, err.name != nullptr ? err.name : DBUS_ERROR_FAILED};
  // A name nobody owns means the service is not there at all.
  if (answer.error == DBUS_ERROR_SERVICE_UNKNOWN || answer.error == DBUS_ERROR_NAME_HAS_NO_OWNER) {
    answer.outcome = Outcome::Absent;
  }
  dbus_error_free(&err);
  return answer;
}

Answer askSessionManager(const std::optional<std::string>& address) {
  Message message(dbus_message_new_method_call("org.gnome.SessionManager", "/org/gnome/SessionManager",
                                               "org.gnome.SessionManager", "Reboot"));
  if (!message) return {};
  // Only a session manager already running counts; none is started for this.
  dbus_message_set_auto_start(message.get(), FALSE);
  return call(address, message.get(), kSessionManagerTimeoutMs);
}

Answer askLogind(const std::optional<std::string>& address) {
  Message message(dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "Reboot"));
  if (!message) return {};
  const dbus_bool_t interactive = TRUE;
  if (!dbus_message_append_args(message.get(), DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID)) return {};
  return call(address, message.get(), kLogindTimeoutMs);
}

std::string refusal(const std::string& error) { return "Le redémarrage a été refusé (" + error + ")."; }

}  // namespace

Buses standardBuses() { return {bus::sessionAddress(), bus::systemAddress()}; }

std::optional<std::string> restartOn(const Buses& buses) {
  const Answer session = askSessionManager(buses.session);
  if (session.outcome == Outcome::Accepted) return std::nullopt;
  // A session manager that answered with a refusal has had its say; the
  // restart is not forced past it.
  if (session.outcome == Outcome::Refused) return refusal(session.error);
  const Answer logind = askLogind(buses.system);
  if (logind.outcome == Outcome::Accepted) return std::nullopt;
  if (logind.outcome == Outcome::Refused) return refusal(logind.error);
  return kNobodyAnswers;
}

std::optional<std::string> restart() { return restartOn(standardBuses()); }

}  // namespace platform::session
