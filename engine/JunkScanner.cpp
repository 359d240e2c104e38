#include "engine/JunkScanner.hpp"
