#include "engine/DiskAccess.hpp"
