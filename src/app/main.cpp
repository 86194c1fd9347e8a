// Wires Halvorn to the real console, clock and entropy.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "cli/halvorn_main.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A reader of the console that goes away must not kill the program with
  // the output file unwritten: a failed write is then a failure stop.
  std::signal(SIGPIPE, SIG_IGN);
  halvorn::HostEnvironment host;
  host.programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  host.clockSeconds = static_cast<std::int64_t>(std::time(nullptr));
  host.entropySeed = [] { return static_cast<std::uint32_t>(std::random_device{}()); };
  host.stdoutIsTerminal = isatty(STDOUT_FILENO) != 0;
  host.stderrIsTerminal = isatty(STDERR_FILENO) != 0;
  host.steadySeconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return halvorn::HalvornMain(args, std::cin, std::cout, std::cerr, host);
}
