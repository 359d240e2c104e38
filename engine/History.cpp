#include "engine/History.hpp"
