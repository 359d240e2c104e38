/*
 * Copies the arguments, program name included, and returns ZelvanCleanApp::main's result.
 */
#include "shell/CommandLine.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return ZelvanCleanApp::main(args);
}
