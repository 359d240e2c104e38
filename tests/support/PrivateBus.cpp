/*
 * Runs a dbus-daemon as a child process and serves a bus name from a thread. PrivateBus forks the
 * daemon and waits for the address it prints into a pipe. A BusService given an address claims its
 * name, then its thread pops messages, answers the method calls and records them in calls_, which
 * calls() copies under the same mutex. Its destructor joins the thread before it closes the
 * connection that the thread uses.
 */
#include "support/PrivateBus.hpp"

#include "fixtures/Fixtures.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

PrivateBus::PrivateBus(const std::string& folder) {
  const char* daemon = nullptr;
  for (const char* p : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon"}) {
    // The loop does not stop at a match, so the later path wins when both are executable.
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
    // The write end stays open across exec and the daemon is told its number: if fds[1] is 5, the
    // argument is --print-address=5.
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
  // Reads up to the newline, which is not kept. The parent has closed its own write end by now, so
  // a failed exec ends the loop at end of file instead of blocking it.
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
  ::close(fds[0]);
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

BusService::BusService(const std::string& address, const std::string& name, Answer answer)
    : answer_(std::move(answer)) {
  dbus_threads_init_default();
  DBusError err;
  dbus_error_init(&err);
  conn_ = dbus_connection_open_private(address.c_str(), &err);
  // A name that already has an owner fails at once instead of queueing. On each of these failures
  // ready_ stays false and no thread starts.
  if (conn_ == nullptr || !dbus_bus_register(conn_, &err) ||
      dbus_bus_request_name(conn_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    dbus_error_free(&err);
    return;
  }
  ready_ = true;
  thread_ = std::thread([this] { loop(); });
}

BusService::~BusService() {
  // An idle loop waits at most 50 ms before it looks at stop_ again, which keeps the join short.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (conn_ != nullptr) {
    dbus_connection_close(conn_);
    dbus_connection_unref(conn_);
  }
}

std::vector<BusService::Call> BusService::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void BusService::loop() {
  while (!stop_ && dbus_connection_read_write(conn_, 50)) {
    while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
      if (dbus_message_get_type(msg) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        const char* iface = dbus_message_get_interface(msg);
        const char* member = dbus_message_get_member(msg);
        Call call{std::string(iface != nullptr ? iface : "") + "." + (member != nullptr ? member : ""),
                  dbus_message_get_signature(msg), msg};
        // The callback runs without the lock, so calls() need not wait for it. A null answer turns
        // into an empty method return, so the caller still gets a reply.
        DBusMessage* reply = answer_ ? answer_(call) : nullptr;
        if (reply == nullptr) reply = dbus_message_new_method_return(msg);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // msg is released at the end of this pass, so the stored copy must not keep a pointer to
          // it.
          call.message = nullptr;
          calls_.push_back(call);
        }
        dbus_connection_send(conn_, reply, nullptr);
        dbus_connection_flush(conn_);
        dbus_message_unref(reply);
      }
      dbus_message_unref(msg);
    }
  }
}

}  // namespace testsupport
