#include "shell/Reports.hpp"

#include <ostream>

namespace CLI {

void history(std::ostream& out) { (void)out; }

}  // namespace CLI
