// Wires Halvorn to the real console and clock.
#include <unistd.h>

#include <csignal>

#include <ctime>
#include <iostream>

#include "app/halvorn_program.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A reader of the console that goes away must not kill the program with
  // the output file unwritten: a failed write is then a failure stop.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
  halvorn::SessionOptions options;
  options.consoleIsTerminal = isatty(STDOUT_FILENO) != 0;
  return halvorn::RunHalvorn(std::cin, std::cout, programPath, seed, options);
}
