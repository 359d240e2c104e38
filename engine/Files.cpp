#include "engine/Files.hpp"
