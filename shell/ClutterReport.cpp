#include "shell/Reports.hpp"

#include <ostream>

namespace CLI {

void clutter(std::ostream& out) { (void)out; }

}  // namespace CLI
