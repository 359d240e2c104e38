#include "space/SpaceMap.hpp"
