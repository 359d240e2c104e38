/*
 * Sends one desktop notification as a blocking D-Bus method call. post() finds the bus address,
 * opens a connection, repairs the texts, appends the arguments of Notify and waits for the reply.
 * The order of the appends is the signature "susssasa{sv}i" that the service expects, so no step
 * can be moved or left out. Each failure ends in false, and once the message exists it is released
 * first.
 */
#include "platform/Notifications.hpp"

#include "platform/Bus.hpp"
#include "platform/Workspace.hpp"

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

namespace platform::notifications {

namespace {

// Bounds only the wait for the reply in post(), not the opening of the connection before it.
constexpr int kReplyTimeoutMs = 5000;

// `text` as valid UTF-8 (libdbus refuses anything else): every invalid
// sequence becomes U+FFFD.
std::string validUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    // Stays 0 for a byte that cannot start a sequence: a stray continuation byte (0x80 to 0xBF),
    // 0xC0 and 0xC1, which could only spell ASCII the long way, and 0xF5 upwards.
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    // The length is tested before the loop runs, so a sequence cut off by the end of the text is
    // never read past that end.
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The lead byte alone still admits overlong forms (E0 80 80), surrogates (ED A0 80 is U+D800)
    // and values past the last code point (F4 90 80 80 is 0x110000).
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      ok = false;
    }
    if (ok && cp == 0) ok = false;  // a NUL would cut the text short
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Steps over one byte only, so a good character behind a broken lead byte survives: C3 41
      // becomes U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

// Appends the entry {key: <string value>} to an open "a{sv}" array.
bool appendTextHint(DBusMessageIter* array, const char* key, const std::string& value) {
  DBusMessageIter entry, variant;
  const char* text = value.c_str();
  // Containers close innermost first. A false result leaves the message half built, and post()
  // then discards it whole.
  return dbus_message_iter_open_container(array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
         dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
         dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant) &&
         dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text) &&
         dbus_message_iter_close_container(&entry, &variant) && dbus_message_iter_close_container(array, &entry);
}

}  // namespace

std::optional<std::string> sessionBusAddress() { return bus::sessionAddress(); }

bool post(const std::string& appName, const std::string& title, const std::string& body, const Look& look) {
  const auto address = sessionBusAddress();
  if (!address) return false;
  const bus::Connection conn = bus::open(*address);
  if (!conn) return false;
  DBusConnection* raw = conn.get();

  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "Notify");
  if (msg == nullptr) return false;
  // These strings must outlive the appends below, because the char pointers passed there point
  // into them.
  const std::string app = validUtf8(appName), summary = validUtf8(title), text = validUtf8(body);
  const char* appC = app.c_str();
  // Without an icon file this stays empty: the icon argument is still sent as "", since arguments
  // go by position, while the "image-path" hint is left out.
  const std::string iconURL = look.iconFile.empty() ? std::string() : validUtf8(workspace::fileURL(look.iconFile));
  const std::string entry = validUtf8(look.desktopEntry);
  const char* icon = iconURL.c_str();
  const char* summaryC = summary.c_str();
  const char* bodyC = text.c_str();
  const dbus_uint32_t replacesId = 0;  // always a new notification
  const dbus_int32_t expire = -1;      // the server's default duration

  DBusMessageIter args, array;
  dbus_message_iter_init_append(msg, &args);
  bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &appC) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replacesId) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summaryC) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &bodyC);
  if (ok) {
    // The empty list of actions; the argument has to be present even with nothing in it.
    ok = dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &array) &&
         dbus_message_iter_close_container(&args, &array);
  }
  if (ok) {
    // Opened and closed even when neither hint applies, so that an empty dictionary still fills
    // this position.
    ok = dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &array);
    if (ok && !entry.empty()) ok = appendTextHint(&array, "desktop-entry", entry);
    if (ok && !iconURL.empty()) ok = appendTextHint(&array, "image-path", iconURL);
    ok = ok && dbus_message_iter_close_container(&args, &array);
  }
  if (ok) ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
  if (!ok) {
    dbus_message_unref(msg);
    return false;
  }

  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(raw, msg, kReplyTimeoutMs, &err);
  dbus_message_unref(msg);
  // Null covers a timeout, a lost connection and an error reply from the server, which libdbus
  // turns into `err`.
  if (reply == nullptr) {
    dbus_error_free(&err);
    return false;
  }
  const bool accepted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
  dbus_message_unref(reply);
  return accepted;
}

void requestPermission() {}

}  // namespace platform::notifications
