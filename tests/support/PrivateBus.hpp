#pragma once
// A private session bus for one test: a dbus-daemon of its own with a
// minimal configuration, listening in the test's folder, stopped (by its
// process id) at the end. Without dbus-daemon the address stays empty and
// the test skips itself.
#include "fixtures/Fixtures.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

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

// A service of the test on a bus: owns `name` and, on a thread of its own,
// hands every message it receives to `handler`, sending back the reply the
// handler makes (none when it returns null).
class BusService {
 public:
  using Handler = std::function<DBusMessage*(DBusMessage* message)>;
  BusService(const std::string& address, const char* name, Handler handler) : handler_(std::move(handler)) {
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    if (conn_ == nullptr || !dbus_bus_register(conn_, &err) ||
        dbus_bus_request_name(conn_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      dbus_error_free(&err);
      return;
    }
    ready_ = true;
    thread_ = std::thread([this] {
      while (!stop_ && dbus_connection_read_write(conn_, 50)) {
        while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
          if (DBusMessage* reply = handler_(msg)) {
            dbus_connection_send(conn_, reply, nullptr);
            dbus_connection_flush(conn_);
            dbus_message_unref(reply);
          }
          dbus_message_unref(msg);
        }
      }
    });
  }
  ~BusService() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_ != nullptr) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;
  bool ready() const { return ready_; }

 private:
  Handler handler_;
  DBusConnection* conn_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport
