/*
 * Decides whether the interface should move less, by asking an environment variable, then the
 * desktop portal over the session bus, then KDE's settings file. The portal and KDE steps return
 * nullopt for "no answer", which passes the question on, while a definite yes or no ends the
 * search. Their senses are opposite: the portal says whether animations are enabled, the KDE step
 * whether they are off, and reducedMotion() inverts the first.
 */
#include "platform/Appearance.hpp"

#include "platform/Bus.hpp"
#include "platform/ContentRead.hpp"
#include "platform/Paths.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <string_view>

namespace platform::appearance {
namespace {

// Limits the wait for the reply to half a second, after which the portal counts as having no
// answer.
constexpr int kReplyTimeoutMs = 500;
constexpr std::int64_t kKdeGlobalsCap = 1 << 20;

// The boolean inside a reply value, looking through nested variants (the
// portal wraps its answer in one or two of them).
std::optional<bool> boolInside(DBusMessageIter* it) {
  // Each pass either reads the boolean or opens one variant. An answer wrapped twice is read on
  // the third pass; four passes allow three wrappers, and deeper nesting gives nullopt.
  for (int depth = 0; depth < 4; ++depth) {
    const int type = dbus_message_iter_get_arg_type(it);
    if (type == DBUS_TYPE_BOOLEAN) {
      // libdbus writes a 32-bit dbus_bool_t, so the target must have that type and not be a C++
      // bool.
      dbus_bool_t value = FALSE;
      dbus_message_iter_get_basic(it, &value);
      return value != FALSE;
    }
    if (type != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    dbus_message_iter_recurse(it, &inner);
    *it = inner;
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<bool> portalAnimationsEnabled() {
  const auto address = platform::bus::sessionAddress();
  if (!address) return std::nullopt;
  const platform::bus::Connection conn = platform::bus::open(*address);
  if (!conn) return std::nullopt;
  DBusConnection* raw = conn.get();
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.Settings", "Read");
  if (msg == nullptr) return std::nullopt;
  const char* ns = "org.gnome.desktop.interface";
  const char* key = "enable-animations";
  // libdbus takes the address of each string pointer, not the string itself, and DBUS_TYPE_INVALID
  // ends the list.
  if (!dbus_message_append_args(msg, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
    dbus_message_unref(msg);
    return std::nullopt;
  }
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(raw, msg, kReplyTimeoutMs, &err);
  dbus_message_unref(msg);
  // A timeout and an error reply both arrive here as a null reply with err filled in, which must
  // then be freed.
  if (reply == nullptr) {
    dbus_error_free(&err);
    return std::nullopt;
  }
  std::optional<bool> out;
  DBusMessageIter it;
  if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &it)) {
    out = boolInside(&it);
  }
  dbus_message_unref(reply);
  return out;
}

std::string kdeGlobalsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and so is an empty one.
  if (config != nullptr && config[0] == '/') return platform::join(config, "kdeglobals");
  return platform::join(platform::homeDir(), ".config/kdeglobals");
}

std::optional<bool> kdeAnimationsOff() {
  const auto text = platform::readRegularFile(kdeGlobalsPath(), kKdeGlobalsCap);
  if (!text) return std::nullopt;
  std::string_view rest(*text);
  bool inKde = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with('[')) {
      // The whole header must match, so a subgroup such as "[KDE][Other]" also ends the group.
      inKde = line == "[KDE]";
      continue;
    }
    if (!inKde) continue;
    const std::size_t eq = line.find('=');
    // The key is trimmed before the comparison, so "AnimationDurationFactor = 0" matches as well.
    if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "AnimationDurationFactor") continue;
    const std::string value(trimmed(line.substr(eq + 1)));
    char* stop = nullptr;
    const double factor = std::strtod(value.c_str(), &stop);
    // strtod returns 0 when it finds no number, which would read as "animations off"; stop still
    // at the start reveals that case. "0" and "0.0" give true, "0.5" gives false.
    if (value.empty() || stop == value.c_str()) return std::nullopt;
    return factor == 0.0;
  }
  return std::nullopt;
}

bool reducedMotion() {
  if (const char* forced = std::getenv("ZELVAN_REDUCE_MOTION"); forced != nullptr && std::string_view(forced) == "1") {
    return true;
  }
  // The test is whether there is an answer, not whether it is true: a portal reporting enabled
  // animations returns false here and kdeglobals is not read.
  if (const auto enabled = portalAnimationsEnabled()) return !*enabled;
  return kdeAnimationsOff().value_or(false);
}

}  // namespace platform::appearance
