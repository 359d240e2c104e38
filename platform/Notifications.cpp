#include "platform/Notifications.hpp"
