#include "platform/Defaults.hpp"
