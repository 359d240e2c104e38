#include "engine/SystemItems.hpp"
