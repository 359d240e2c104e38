#include "space/ClutterScanner.hpp"
