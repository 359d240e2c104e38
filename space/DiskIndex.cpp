#include "space/DiskIndex.hpp"
