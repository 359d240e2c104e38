#include "space/ResultCache.hpp"
