// Wires Halvorn to the real console and clock.
#include <unistd.h>

#include <ctime>
#include <iostream>

#include "app/halvorn_program.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
  halvorn::SessionOptions options;
  options.consoleIsTerminal = isatty(STDOUT_FILENO) != 0;
  return halvorn::RunHalvorn(std::cin, std::cout, programPath, seed, options);
}
