#include "space/Duplicates.hpp"
