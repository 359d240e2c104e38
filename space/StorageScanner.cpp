#include "space/StorageScanner.hpp"
