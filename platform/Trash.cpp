#include "platform/Trash.hpp"
