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

// An install (`cmake --install`, `make install`) places the bundle in
// "<prefix>/lib/zelvanclean/" and its launcher, a link to the bundle's
// executable, at "<prefix>/bin/zelvanclean".
inline constexpr std::string_view kInstallFolder = "lib/zelvanclean";
inline constexpr std::string_view kLauncherName = "zelvanclean";

// The installed launcher of the running program: "<prefix>/bin/zelvanclean"
// when the running bundle lies directly in "<prefix>/lib/zelvanclean/" and
// that launcher leads to the running executable; "" otherwise (the program
// runs from the build tree, or from a bundle placed by hand).
std::string installedLauncher();

// The program the desktop starts to run this one again (log-in entry,
// weekly job): the installed launcher when there is one, else the running
// executable.
std::string programToStart();

// A text value of the main bundle's Info.plist.
std::optional<std::string> mainBundleString(std::string_view key);

// Tests: the program runs from `bundle` ("" for no bundle), its executable
// being "<bundle>/Contents/MacOS/ZelvanClean"; nullopt puts back the real
// ones.
void setMainBundleForTests(std::optional<std::string> bundle);

}  // namespace platform
