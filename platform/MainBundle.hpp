#pragma once
// The running program's own bundle: the executable lives in
// "Zelvan Clean.app/Contents/MacOS/", so the bundle is three levels up.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Path of the running executable (/proc/self/exe).
std::string executablePath();

// The bundle folder that holds the executable, or "" when the executable does
// not run from a bundle.
std::string mainBundlePath();

// A text value of the main bundle's Info.plist.
std::optional<std::string> mainBundleString(std::string_view key);

// Tests: the program runs from `bundle` ("" for no bundle), its executable
// being "<bundle>/Contents/MacOS/ZelvanClean"; nullopt puts back the real
// ones.
void setMainBundleForTests(std::optional<std::string> bundle);

}  // namespace platform
