// TEMPORARY stub until the login items land.
#include "shell/LaunchAtLogin.hpp"
namespace LaunchAtLogin {
bool enabled() { return false; }
bool hasEarlierItem() { return false; }
void setEnabled(bool) {}
}
