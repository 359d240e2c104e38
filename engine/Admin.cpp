#include "engine/Safety.hpp"
