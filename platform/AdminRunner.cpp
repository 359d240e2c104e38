#include "platform/AdminRunner.hpp"
