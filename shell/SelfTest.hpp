#pragma once
// The built-in self-test (--selftest): checks, on the user's own machine and
// without touching the user's files, the rules the program's safety and its
// readings of outside formats rest on. A check that holds prints nothing; a
// failed one prints "ÉCHEC : " and its label at once; a summary line ends the
// run.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace SelfTest {

// Counts a check that held, or records and prints a failed one.
void check(bool ok, const std::string& label);

// Runs every check in its order, prints the summary and returns 0 when
// every check held, 1 otherwise.
int run();

// Where the lines go (standard output unless a test says otherwise).
void setOutput(std::ostream& out);

// Checks counted so far and the labels of the failures, in order.
std::int64_t passed();
const std::vector<std::string>& failures();

// Starts the counts over (tests run several self-tests in one process).
void resetForTests();

}  // namespace SelfTest
