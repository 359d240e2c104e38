/*
 * Checks how the wish for reduced motion is decided from an environment variable, the desktop
 * portal on the session bus and KDE's kdeglobals file. Tests start from an empty home and an
 * environment where no bus answers, then put back just the source they are about. The variable is
 * tried with both values, the file with several contents, and the portal with a small service on a
 * private bus. Later environment objects override earlier ones, so their order within a test
 * matters.
 */
#include "platform/Appearance.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/PrivateBus.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>


#include <optional>
#include <string>

namespace {

using testsupport::ScopedEnv;
namespace appearance = platform::appearance;

// No session bus can answer: the portal is out of the picture.
struct NoBus {
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/zelvan-test-bus")};
  // Without the runtime folder there is no default bus socket to fall back on either.
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
  // Left without a value so that kdeglobals is looked up in .config under the test's home.
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv forced{"ZELVAN_REDUCE_MOTION", std::nullopt};
};

TEST(Appearance, KdeGlobalsDecideWithoutPortal) {
  // Only a factor that is the number zero, in the [KDE] group, means reduced motion. "none" must
  // not count, although a lenient conversion such as atof would turn it into 0.
  const struct {
    const char* what;
    std::optional<std::string> file;
    bool reduced;
  } cases[] = {
      {"no file", std::nullopt, false},
      {"factor 0", "[General]\nName=x\n\n[KDE]\nAnimationDurationFactor=0\n", true},
      {"factor 0.0 with blanks", "[KDE]\n  AnimationDurationFactor = 0.0 \n", true},
      {"factor 0.5", "[KDE]\nAnimationDurationFactor=0.5\n", false},
      {"key in another group", "[General]\nAnimationDurationFactor=0\n[KDE]\nSingleClick=false\n", false},
      {"not a number", "[KDE]\nAnimationDurationFactor=none\n", false},
  };
  for (const auto& c : cases) {
    testsupport::TestEnv env;
    NoBus noBus;
    if (c.file) fixtures::writeFile(env.inHome(".config/kdeglobals"), *c.file);
    // Confirms that the portal gives no answer, so the next result can only come from the file.
    EXPECT_FALSE(appearance::portalAnimationsEnabled().has_value()) << c.what;
    EXPECT_EQ(appearance::reducedMotion(), c.reduced) << c.what;
  }
}

TEST(Appearance, TheVariableForcesReducedMotionAndConfigHomeIsFollowed) {
  testsupport::TestEnv env;
  NoBus noBus;
  {
    ScopedEnv forced("ZELVAN_REDUCE_MOTION", std::string("1"));
    EXPECT_TRUE(appearance::reducedMotion());
  }
  {
    // The value "0" does not force anything, and no kdeglobals exists yet, so the answer is false.
    ScopedEnv other("ZELVAN_REDUCE_MOTION", std::string("0"));
    EXPECT_FALSE(appearance::reducedMotion());
  }
  // Written outside .config, so it is found only if XDG_CONFIG_HOME is followed.
  fixtures::writeFile(env.inHome("cfg/kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
  ScopedEnv config("XDG_CONFIG_HOME", env.inHome("cfg"));
  EXPECT_EQ(appearance::kdeGlobalsPath(), env.inHome("cfg/kdeglobals"));
  EXPECT_TRUE(appearance::reducedMotion());
}

// Owns the desktop portal's name and answers Settings.Read of
// enable-animations with a boolean wrapped in two variants, as portals do.
class FakePortal {
 public:
  FakePortal(const std::string& address, bool animations)
      : animations_(animations),
        service_(address, "org.freedesktop.portal.Desktop", [this](DBusMessage* msg) { return answer(msg); }) {}
  bool ready() const { return service_.ready(); }

 private:
  DBusMessage* answer(DBusMessage* msg) {
    if (!dbus_message_is_method_call(msg, "org.freedesktop.portal.Settings", "Read")) return nullptr;
    // Empty strings rather than null pointers: if the arguments are not two strings, the
    // comparison below still works and ends in the NotFound reply.
    const char* ns = "";
    const char* key = "";
    dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
    if (std::string(ns) != "org.gnome.desktop.interface" || std::string(key) != "enable-animations")
      return dbus_message_new_error(msg, "org.freedesktop.portal.Error.NotFound", "no such setting");
    DBusMessage* reply = dbus_message_new_method_return(msg);
    DBusMessageIter it, outer, inner;
    dbus_message_iter_init_append(reply, &it);
    // The outer variant holds a variant ("v") and the inner one a boolean ("b"). Containers are
    // closed in the reverse order, inner first, before the reply is complete.
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "v", &outer);
    dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, "b", &inner);
    // libdbus copies a 32-bit dbus_bool_t from the given address, so passing the address of a bool
    // would read too far.
    const dbus_bool_t value = animations_ ? TRUE : FALSE;
    dbus_message_iter_append_basic(&inner, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_iter_close_container(&outer, &inner);
    dbus_message_iter_close_container(&it, &outer);
    return reply;
  }

  // Declared before service_, so that the value is set before the service can call answer().
  bool animations_;
  testsupport::BusService service_;
};

TEST(Appearance, ThePortalWinsOverKdeGlobals) {
  // The file always asks for reduced motion. With animations true the portal contradicts it, and
  // the expected false shows who wins.
  for (bool animations : {false, true}) {
    testsupport::TestEnv env;
    NoBus noBus;
    testsupport::PrivateBus bus(env.base());
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // No portal on the bus yet: kdeglobals decides.
    fixtures::writeFile(env.inHome(".config/kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_FALSE(appearance::portalAnimationsEnabled().has_value());
    EXPECT_TRUE(appearance::reducedMotion());
    // Started only after the first checks, on the same bus: a portal that appears later must be
    // noticed, so its absence must not be remembered.
    FakePortal portal(bus.address(), animations);
    ASSERT_TRUE(portal.ready());
    EXPECT_EQ(appearance::portalAnimationsEnabled(), animations);
    EXPECT_EQ(appearance::reducedMotion(), !animations);
  }
}

}  // namespace
