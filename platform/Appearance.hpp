#pragma once
// The desktop's appearance settings the interface follows.
#include <optional>
#include <string>

namespace platform::appearance {

// Whether the user asked the desktop for less motion. ZELVAN_REDUCE_MOTION=1
// forces it on; else the desktop portal's
// "enable-animations" of "org.gnome.desktop.interface" decides (false means
// reduced); else KDE's "AnimationDurationFactor" of 0 in the [KDE] group of
// kdeglobals. Without any of them: off. Asks the session bus each call
// (waiting a short moment at most); the interface reads it once at start.
bool reducedMotion();

// The pieces, for tests.
// The portal's answer: nullopt when no bus, no portal or no such setting.
std::optional<bool> portalAnimationsEnabled();
// The [KDE] AnimationDurationFactor of kdeglobals is 0: nullopt when the
// file or the key is missing or unreadable.
std::optional<bool> kdeAnimationsOff();
// The kdeglobals file: $XDG_CONFIG_HOME/kdeglobals, else ~/.config/kdeglobals.
std::string kdeGlobalsPath();

}  // namespace platform::appearance
