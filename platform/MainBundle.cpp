#include "platform/MainBundle.hpp"
