// The restart request goes to services the test owns on buses of its own:
// a stand-in for GNOME's session manager and one for logind. Nothing here
// ever talks to the machine's buses.
#include "platform/Session.hpp"

#include "support/PrivateBus.hpp"
#include "support/TestEnv.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace session = platform::session;
using testsupport::BusService;
using testsupport::PrivateBus;

namespace {

constexpr const char* kGnome = "org.gnome.SessionManager";
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kNobody = "Impossible de redémarrer : ni le gestionnaire de session ni logind ne répondent.";

// How a stand-in answers.
enum class Reply { Accept, Refuse };

// A stand-in service that answers every call (Reboot or anything else) as
// told, and remembers each call as "interface.member(signature)" and the
// argument of logind's Reboot.
class StandIn {
 public:
  StandIn(const std::string& address, const char* name, Reply reply)
      : service_(address, name, [this, reply](DBusMessage* message) { return answer(message, reply); }) {}
  bool ready() const { return service_.ready(); }
  // Returns a copy made under the lock, as the service's thread may append to the list at the same
  // time.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Stays nullopt until a call with a single Boolean argument arrives, which keeps "never asked"
  // apart from "asked with false".
  std::optional<bool> interactive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return interactive_;
  }

 private:
  DBusMessage* answer(DBusMessage* message, Reply reply) {
    // Signals and other messages that are not calls get no answer and are not recorded.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return nullptr;
    const std::string signature = dbus_message_get_signature(message);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the answer is returned, so a caller that has its reply can count on the
      // call being in the list. A refused call is recorded just like an accepted one.
      calls_.push_back(std::string(dbus_message_get_interface(message)) + "." + dbus_message_get_member(message) +
                       "(" + signature + ")");
      dbus_bool_t value = FALSE;
      // The signature is compared first, so a call without arguments, such as the session
      // manager's Reboot, leaves the stored value untouched.
      if (signature == "b" &&
          dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID)) {
        interactive_ = value == TRUE;
      }
    }
    if (reply == Reply::Refuse) return dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "not allowed");
    // An empty reply is enough to signal success.
    return dbus_message_new_method_return(message);
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::optional<bool> interactive_;
  BusService service_;  // last: its thread uses the members above
};

// One situation and its expected outcome. A service set to nullopt is not started on its bus. A
// result of nullopt means the restart was accepted; otherwise it holds the message for the user.
struct Case {
  const char* name;
  bool sessionBus;                     // a session bus exists
  std::optional<Reply> sessionManager;  // the session manager runs there
  bool systemBus;
  std::optional<Reply> logind;
  std::vector<std::string> sessionCalls;  // what the session manager received
  std::vector<std::string> logindCalls;
  std::optional<std::string> result;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SessionRestart : public ::testing::TestWithParam<Case> {};

TEST_P(SessionRestart, AsksTheRightServiceAndTellsTheOutcome) {
  const Case& c = GetParam();
  testsupport::TestEnv env;
  const std::string sessionDir = env.base() + "/session-bus", systemDir = env.base() + "/system-bus";
  ::mkdir(sessionDir.c_str(), 0700);
  ::mkdir(systemDir.c_str(), 0700);
  // Both daemons run in every case, even where a bus counts as absent. Absence is made further
  // down, by what is put in the addresses handed to restartOn.
  PrivateBus sessionBus(sessionDir), systemBus(systemDir);
  if (sessionBus.address().empty() || systemBus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";

  std::unique_ptr<StandIn> gnome, logind;
  if (c.sessionManager) gnome = std::make_unique<StandIn>(sessionBus.address(), kGnome, *c.sessionManager);
  if (c.logind) logind = std::make_unique<StandIn>(systemBus.address(), kLogind, *c.logind);
  ASSERT_TRUE(!gnome || gnome->ready());
  ASSERT_TRUE(!logind || logind->ready());

  session::Buses buses;
  // A bus that is absent is either not named at all or named but silent.
  buses.session = c.sessionBus ? std::optional(sessionBus.address()) : std::nullopt;
  buses.system = c.systemBus ? systemBus.address() : "unix:path=" + env.base() + "/no-such-socket";

  EXPECT_EQ(session::restartOn(buses), c.result);

  if (gnome) {
    // An empty expected list is a check too: in SessionManagerFirst it proves that logind was not
    // asked as well, which would mean two restart requests.
    EXPECT_EQ(gnome->calls(), c.sessionCalls);
  }
  if (logind) {
    EXPECT_EQ(logind->calls(), c.logindCalls);
    if (!c.logindCalls.empty()) {
      // With true, logind may let the user authenticate interactively when the restart needs
      // authorization.
      EXPECT_EQ(logind->interactive(), true);
    }
  }
}

// The parentheses hold the D-Bus signature: none for the session manager, one Boolean for logind.
const std::string kGnomeReboot = "org.gnome.SessionManager.Reboot()";
const std::string kLogindReboot = "org.freedesktop.login1.Manager.Reboot(b)";
const std::string kRefused = "Le redémarrage a été refusé (org.freedesktop.DBus.Error.AccessDenied).";

// The rows spell out the choice: the session manager is asked first and its refusal is final;
// logind is asked only when no session manager answers; with neither, the fixed message is
// returned. The names become parts of test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Roads, SessionRestart,
    ::testing::Values(
        Case{"SessionManagerFirst", true, Reply::Accept, true, Reply::Accept, {kGnomeReboot}, {}, std::nullopt},
        Case{"SessionManagerRefusesNoLogindFallback", true, Reply::Refuse, true, Reply::Accept, {kGnomeReboot}, {},
             kRefused},
        Case{"LogindWhenNoSessionManager", true, std::nullopt, true, Reply::Accept, {}, {kLogindReboot},
             std::nullopt},
        Case{"LogindWhenNoSessionBus", false, std::nullopt, true, Reply::Accept, {}, {kLogindReboot}, std::nullopt},
        Case{"LogindRefuses", true, std::nullopt, true, Reply::Refuse, {}, {kLogindReboot}, kRefused},
        Case{"NeitherService", true, std::nullopt, true, std::nullopt, {}, {}, std::string(kNobody)},
        Case{"NeitherBus", false, std::nullopt, false, std::nullopt, {}, {}, std::string(kNobody)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
