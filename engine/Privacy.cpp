#include "engine/Privacy.hpp"
