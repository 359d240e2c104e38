#include "engine/Journal.hpp"
namespace Journal {
void flush() {}
}
