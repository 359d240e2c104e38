/*
 * Messages reach handle() through BusService, which turns a Notify call into a
 * ReceivedNotification, appends it under the mutex and builds the reply. A test reads the results
 * through received(), which copies the list under the same mutex and so can run while calls still
 * arrive. Parsing moves one iterator through the arguments in signature order, so each read must
 * leave it on the next argument.
 */
#pragma once
// A notification server of the test: owns org.freedesktop.Notifications on
// a private bus and answers Notify with an increasing id, remembering what
// it was sent, text hints included.
#include "support/PrivateBus.hpp"

#include <dbus/dbus.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct ReceivedNotification {
  std::string appName, icon, summary, body, signature;
  // The odd defaults mark fields never parsed: an empty array counts 0, not -1, and a sent 0
  // differs from 99.
  dbus_uint32_t replacesId = 99;
  dbus_int32_t expire = 0;
  int actions = -1, hints = -1;
  std::map<std::string, std::string> textHints;  // the hints whose value is a string
};

class FakeNotificationServer {
 public:
  explicit FakeNotificationServer(const std::string& address)
      : service_(address, "org.freedesktop.Notifications", [this](DBusMessage* msg) { return handle(msg); }) {}
  bool ready() const { return service_.ready(); }
  std::vector<ReceivedNotification> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // Steps past the argument even when it is not a string, which then reads as empty. The bytes
  // belong to the message, hence the copy.
  static std::string text(DBusMessageIter* it) {
    const char* s = nullptr;
    if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(it, &s);
    dbus_message_iter_next(it);
    return s != nullptr ? std::string(s) : std::string();
  }

  // Works on sub-iterators, so the caller must still step over the array itself. Reading the key
  // moves `pair` on to its variant.
  static void readHints(DBusMessageIter* array, ReceivedNotification& r) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(array, &entry);
    while (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY) {
      DBusMessageIter pair, variant;
      dbus_message_iter_recurse(&entry, &pair);
      const std::string key = text(&pair);
      dbus_message_iter_recurse(&pair, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) r.textHints[key] = text(&variant);
      dbus_message_iter_next(&entry);
    }
  }

  DBusMessage* handle(DBusMessage* msg) {
    if (!dbus_message_is_method_call(msg, "org.freedesktop.Notifications", "Notify")) return nullptr;
    ReceivedNotification r;
    r.signature = dbus_message_get_signature(msg);
    DBusMessageIter it;
    // The integer reads below check no types and rely on this signature match. A call with another
    // signature is still recorded, with defaults, and answered.
    if (dbus_message_iter_init(msg, &it) && r.signature == "susssasa{sv}i") {
      r.appName = text(&it);
      dbus_message_iter_get_basic(&it, &r.replacesId);
      dbus_message_iter_next(&it);
      r.icon = text(&it);
      r.summary = text(&it);
      r.body = text(&it);
      r.actions = dbus_message_iter_get_element_count(&it);
      dbus_message_iter_next(&it);
      r.hints = dbus_message_iter_get_element_count(&it);
      readHints(&it, r);
      dbus_message_iter_next(&it);
      dbus_message_iter_get_basic(&it, &r.expire);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(r);
    }
    DBusMessage* reply = dbus_message_new_method_return(msg);
    // Incremented first, so the ids run 1, 2, 3.
    const dbus_uint32_t id = ++nextId_;
    dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    return reply;
  }

  std::mutex mutex_;
  std::vector<ReceivedNotification> received_;
  dbus_uint32_t nextId_ = 0;
  BusService service_;  // last: its thread ends before the rest goes
};

}  // namespace testsupport
