/*
 * Posts desktop notifications over a private D-Bus daemon and compares the Notify calls recorded
 * by a fake server with the text, icon and hints handed in. The order of set-up matters: the bus
 * starts first, DBUS_SESSION_BUS_ADDRESS is pointed at it, the fake server joins it, and only then
 * is anything posted. Tests that need a bus are skipped when no daemon could be started. The
 * others cover a bus without a server, no bus at all, and the socket found through
 * XDG_RUNTIME_DIR.
 */
#include "platform/Notifications.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/FakeNotifications.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestEnv.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace notifications = platform::notifications;
using testsupport::PrivateBus;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
 public:
  // A null value clears the variable. The name is kept as a bare pointer and must outlive the
  // object, as the string literals used here do; the value may be a temporary, because setenv
  // copies it.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied at once, since a later setenv or unsetenv may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was absent at the start. That differs from an empty string: the
  // destructor unsets the variable in the first case and sets it to "" in the second.
  std::optional<std::string> old_;
};

using FakeServer = testsupport::FakeNotificationServer;

TEST(Notifications, PostsNotifyToTheServerOnTheSessionBus) {
  testsupport::TestEnv env;
  PrivateBus bus(env.base());
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
  // Declared after the bus, so it is destroyed first and the old address is back before the
  // private bus goes away.
  ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  FakeServer server(bus.address());
  ASSERT_TRUE(server.ready());

  EXPECT_TRUE(notifications::post("Zelvan Clean", "Zelvan Clean a fait le ménage",
                                  "1,5\u00A0Go libérés (37 éléments sans risque)."));
  // The byte 0xff cannot occur in UTF-8, and D-Bus strings must be valid UTF-8. The space after it
  // also ends the hex escape.
  EXPECT_TRUE(notifications::post("Zelvan Clean", "Titre \xff cassé", "b"));

  const auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  // The D-Bus types of the arguments in order: application name, replaced id, icon, summary, body,
  // array of actions, dictionary of hints, time-out.
  EXPECT_EQ(got[0].signature, "susssasa{sv}i");
  EXPECT_EQ(got[0].appName, "Zelvan Clean");
  EXPECT_EQ(got[0].replacesId, 0u);  // a new notification each time
  EXPECT_EQ(got[0].icon, "");
  EXPECT_EQ(got[0].summary, "Zelvan Clean a fait le ménage");
  EXPECT_EQ(got[0].body, "1,5\u00A0Go libérés (37 éléments sans risque).");
  EXPECT_EQ(got[0].actions, 0);
  EXPECT_EQ(got[0].hints, 0);  // no sound or other hint
  // A time-out of -1 leaves the duration to the server.
  EXPECT_EQ(got[0].expire, -1);
  EXPECT_EQ(got[1].summary, "Titre \uFFFD cassé");  // repaired, not refused
}

// The program's icon and its desktop entry: the icon as a file address, both
// as the notification's icon and its image, and the entry as the hint the
// desktop groups it by.
TEST(Notifications, CarriesTheIconAndTheDesktopEntry) {
  testsupport::TestEnv env;
  PrivateBus bus(env.base());
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
  ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  FakeServer server(bus.address());
  ASSERT_TRUE(server.ready());

  notifications::Look look;
  look.iconFile = "/opt/Zelvan Clean.app/Contents/Resources/AppIcon,1.png";
  look.desktopEntry = "Zelvan Clean";
  EXPECT_TRUE(notifications::post("Zelvan Clean", "t", "b", look));
  notifications::Look entryOnly;
  entryOnly.desktopEntry = "Zelvan Clean";
  EXPECT_TRUE(notifications::post("Zelvan Clean", "t", "b", entryOnly));

  const auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  // The space turns into %20 and the comma into %2C, while the slashes between the components stay
  // as they are.
  const std::string url = "file:///opt/Zelvan%20Clean.app/Contents/Resources/AppIcon%2C1.png";
  EXPECT_EQ(got[0].icon, url);
  EXPECT_EQ(got[0].hints, 2);
  const std::map<std::string, std::string> both = {{"desktop-entry", "Zelvan Clean"}, {"image-path", url}};
  EXPECT_EQ(got[0].textHints, both);
  // Without an icon file the icon argument is empty and the image-path hint is left out
  // altogether, not sent with an empty value.
  EXPECT_EQ(got[1].icon, "");
  const std::map<std::string, std::string> entry = {{"desktop-entry", "Zelvan Clean"}};
  EXPECT_EQ(got[1].textHints, entry);
}

// The bus accepts the connection but nobody on it takes the call, so post must come back with
// false.
TEST(Notifications, BusWithoutServerIsNotAFailureOfTheCaller) {
  testsupport::TestEnv env;
  PrivateBus bus(env.base());
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
  ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  EXPECT_FALSE(notifications::post("Zelvan Clean", "t", "b"));
}

TEST(Notifications, NoBusMeansNothingIsPosted) {
  testsupport::TestEnv env;
  {
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", env.base().c_str());  // holds no "bus" socket
    EXPECT_EQ(notifications::sessionBusAddress(), std::nullopt);
    EXPECT_FALSE(notifications::post("Zelvan Clean", "t", "b"));
  }
  {
    // A well-formed address whose socket does not exist: here an address is given, and it is the
    // connection that fails.
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + env.base() + "/none").c_str());
    EXPECT_FALSE(notifications::post("Zelvan Clean", "t", "b"));
  }
}

TEST(Notifications, PerUserBusSocketIsFoundWithoutTheVariable) {
  testsupport::TestEnv env;
  const std::string runtime = env.base() + "/run,1";
  ::mkdir(runtime.c_str(), 0700);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::string path = runtime + "/bus";
  // sun_path is a fixed array. A longer path would be cut by snprintf and the socket would be
  // bound under another name.
  ASSERT_LT(path.size(), sizeof sa.sun_path);
  std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
  // Binding is enough to create the socket file. Nothing listens on it, so the address must be
  // found without a successful connection.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedVariable xdg("XDG_RUNTIME_DIR", runtime.c_str());
  const auto found = notifications::sessionBusAddress();
  ::close(fd);
  ASSERT_TRUE(found.has_value());
  // The comma is escaped so that it cannot end the address's value.
  std::string expected = "unix:path=" + env.base() + "/run%2c1/bus";
  // The hex digits are in lower case here, unlike the %2C in the icon's address, and the
  // comparison is exact.
  EXPECT_EQ(*found, expected);
}

}  // namespace
