#pragma once
// A message bus of the test's own (a dbus-daemon with a minimal
// configuration, listening in a folder of the test, stopped by its process
// id at the end) and a small service that owns a name on such a bus.
#include <dbus/dbus.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class PrivateBus {
 public:
  // Listens in `folder`; address() is empty when no daemon could start.
  explicit PrivateBus(const std::string& folder);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Owns `name` on the bus at `address` and answers every method call with
// what `answer` returns for it (null: an empty method return), on a thread
// of its own. Remembers the calls' "interface.member" and signature.
class BusService {
 public:
  struct Call {
    std::string method;     // "interface.member"
    std::string signature;  // of the arguments
    DBusMessage* message;   // valid only inside `answer`
  };
  using Answer = std::function<DBusMessage*(const Call& call)>;

  BusService(const std::string& address, const std::string& name, Answer answer = {});
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // True once the name is owned.
  bool ready() const { return ready_; }
  // The calls received so far ("interface.member" and signature; no message).
  std::vector<Call> calls();

 private:
  void loop();

  DBusConnection* conn_ = nullptr;
  Answer answer_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace testsupport
