// Wires Halvorn to the real console, clock and signals.
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <iostream>

#include "app/halvorn_program.h"
#include "app/signal_watcher.h"
#include "common/interruptible_input.h"
#include "common/stop_source.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A reader of the console that goes away, or a file grown beyond its
  // limit, must not kill the program: a failed write is then a failure stop.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Before any other thread: SIGINT, SIGTERM and SIGHUP become stop requests.
  halvorn::StopSource stop;
  const halvorn::SignalWatcher watcher(stop);
  halvorn::InterruptibleInput console(STDIN_FILENO, stop);
  std::istream in(&console);

  const std::string programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
  halvorn::SessionOptions options;
  options.consoleIsTerminal = isatty(STDOUT_FILENO) != 0;
  options.stop = &stop;
  options.warnings = &std::cerr;
  return halvorn::RunHalvorn(in, std::cout, programPath, seed, options);
}
