#pragma once
// The measuring reports of the command line.
#include <iosfwd>

namespace CLI {

// --bench: the older and the newer folder measure side by side on five
// folders of the home.
void bench(std::ostream& out);

}  // namespace CLI
