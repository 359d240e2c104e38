#include "platform/FileOps.hpp"
