#include "platform/Notifications.hpp"

#include "fixtures/Fixtures.hpp"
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

// A session bus of our own: a dbus-daemon started for the test with a
// minimal configuration, listening in the test's folder, stopped (by its
// process id) at the end.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& folder) {
    const char* daemon = nullptr;
    for (const char* p : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon"}) {
      if (::access(p, X_OK) == 0) daemon = p;
    }
    if (daemon == nullptr) return;
    const std::string config = folder + "/bus.conf";
    fixtures::writeFile(config,
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                            folder +
                            "</listen>\n  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
                            "</busconfig>\n");
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int devNull = ::open("/dev/null", O_WRONLY);
      if (devNull >= 0) ::dup2(devNull, 2);  // the daemon's warnings are not the test's
      const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
      const std::string configArg = "--config-file=" + config;
      ::execl(daemon, "dbus-daemon", "--nofork", configArg.c_str(), printAddress.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(fds[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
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
  explicit FakeServer(const std::string& address) {
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    if (conn_ == nullptr || !dbus_bus_register(conn_, &err) ||
        dbus_bus_request_name(conn_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      dbus_error_free(&err);
      return;
    }
    ready_ = true;
    thread_ = std::thread([this] { loop(); });
  }
  ~FakeServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_ != nullptr) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  bool ready() const { return ready_; }
  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void loop() {
    while (!stop_ && dbus_connection_read_write(conn_, 50)) {
      while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
        if (dbus_message_is_method_call(msg, "org.freedesktop.Notifications", "Notify")) handle(msg);
        dbus_message_unref(msg);
      }
    }
  }
  void handle(DBusMessage* msg) {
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
    dbus_connection_send(conn_, reply, nullptr);
    dbus_connection_flush(conn_);
    dbus_message_unref(reply);
  }

  DBusConnection* conn_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Received> received_;
  dbus_uint32_t nextId_ = 0;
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
