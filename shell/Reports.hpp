#pragma once
// The measuring reports of the command line.
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {

// --bench: the older and the newer folder measure side by side on five
// folders of the home.
void bench(std::ostream& out);

// --clutter: the older and the newer search for big and duplicate files.
void clutter(std::ostream& out);

// --storage: the storage report, the largest folders with their risks and a
// round trip through the result cache.
void storage(std::ostream& out);

// --history: the past cleanings and the advisor memory counts.
void history(std::ostream& out);

// --advise: the advisor's habits, advice, kept items and summary.
void advise(std::ostream& out);

// A list of texts in the platform's standard form: ["a", "b \"c\""].
std::string listText(const std::vector<std::string>& items);

}  // namespace CLI
