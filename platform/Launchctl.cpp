#include "platform/Launchctl.hpp"
