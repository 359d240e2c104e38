#include "shell/Reports.hpp"

#include <ostream>

namespace CLI {

void storage(std::ostream& out) { (void)out; }

}  // namespace CLI
