#include "platform/Notifications.hpp"

#include "fixtures/Fixtures.hpp"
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
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace notifications = platform::notifications;
using testsupport::PrivateBus;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Received {
  std::string appName, icon, summary, body, signature;
  dbus_uint32_t replacesId = 99;
  dbus_int32_t expire = 0;
  int actions = -1, hints = -1;
};

// Owns org.freedesktop.Notifications on the bus and answers Notify with an
// increasing id, remembering what it was sent.
class FakeServer {
 public:
  explicit FakeServer(const std::string& address)
      : service_(address, "org.freedesktop.Notifications", [this](DBusMessage* msg) { return handle(msg); }) {}
  bool ready() const { return service_.ready(); }
  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  DBusMessage* handle(DBusMessage* msg) {
    if (!dbus_message_is_method_call(msg, "org.freedesktop.Notifications", "Notify")) return nullptr;
    Received r;
    r.signature = dbus_message_get_signature(msg);
    DBusMessageIter it;
    if (dbus_message_iter_init(msg, &it) && r.signature == "susssasa{sv}i") {
      auto text = [&]() {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        dbus_message_iter_next(&it);
        return std::string(s);
      };
      r.appName = text();
      dbus_message_iter_get_basic(&it, &r.replacesId);
      dbus_message_iter_next(&it);
      r.icon = text();
      r.summary = text();
      r.body = text();
      r.actions = dbus_message_iter_get_element_count(&it);
      dbus_message_iter_next(&it);
      r.hints = dbus_message_iter_get_element_count(&it);
      dbus_message_iter_next(&it);
      dbus_message_iter_get_basic(&it, &r.expire);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(r);
    }
    DBusMessage* reply = dbus_message_new_method_return(msg);
    const dbus_uint32_t id = ++nextId_;
    dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    return reply;
  }

  std::mutex mutex_;
  std::vector<Received> received_;
  dbus_uint32_t nextId_ = 0;
  testsupport::BusService service_;  // last: its thread ends before the rest goes
};

TEST(Notifications, PostsNotifyToTheServerOnTheSessionBus) {
  testsupport::TestEnv env;
  PrivateBus bus(env.base());
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  FakeServer server(bus.address());
  ASSERT_TRUE(server.ready());

  EXPECT_TRUE(notifications::post("Zelvan Clean", "Zelvan Clean a fait le ménage",
                                  "1,5\u00A0Go libérés (37 éléments sans risque)."));
  EXPECT_TRUE(notifications::post("Zelvan Clean", "Titre \xff cassé", "b"));

  const auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].signature, "susssasa{sv}i");
  EXPECT_EQ(got[0].appName, "Zelvan Clean");
  EXPECT_EQ(got[0].replacesId, 0u);  // a new notification each time
  EXPECT_EQ(got[0].icon, "");
  EXPECT_EQ(got[0].summary, "Zelvan Clean a fait le ménage");
  EXPECT_EQ(got[0].body, "1,5\u00A0Go libérés (37 éléments sans risque).");
  EXPECT_EQ(got[0].actions, 0);
  EXPECT_EQ(got[0].hints, 0);  // no sound or other hint
  EXPECT_EQ(got[0].expire, -1);
  EXPECT_EQ(got[1].summary, "Titre \uFFFD cassé");  // repaired, not refused
}

TEST(Notifications, BusWithoutServerIsNotAFailureOfTheCaller) {
  testsupport::TestEnv env;
  PrivateBus bus(env.base());
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  EXPECT_FALSE(notifications::post("Zelvan Clean", "t", "b"));
}

TEST(Notifications, NoBusMeansNothingIsPosted) {
  testsupport::TestEnv env;
  {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedEnv runtime("XDG_RUNTIME_DIR", env.base().c_str());  // holds no "bus" socket
    EXPECT_EQ(notifications::sessionBusAddress(), std::nullopt);
    EXPECT_FALSE(notifications::post("Zelvan Clean", "t", "b"));
  }
  {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + env.base() + "/none").c_str());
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
  ASSERT_LT(path.size(), sizeof sa.sun_path);
  std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
  const auto found = notifications::sessionBusAddress();
  ::close(fd);
  ASSERT_TRUE(found.has_value());
  // The comma is escaped so that it cannot end the address's value.
  std::string expected = "unix:path=" + env.base() + "/run%2c1/bus";
  EXPECT_EQ(*found, expected);
}

}  // namespace
