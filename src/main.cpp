// Wires Halvorn to the real console, clock, entropy and signals.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/signal_watcher.h"
#include "cli/halvorn_main.h"
#include "cli/host_environment.h"
#include "common/interruptible_input.h"
#include "common/stop_source.h"

namespace {

// SIGINT, SIGTERM and SIGHUP are blocked before main's first line, as the
// program's own code starts: one that comes while the program starts stays
// pending until the signal watcher takes it, and is reported like any other.
[[gnu::constructor(101)]] void BlockStopSignalsAtStart() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signalNumber);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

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

  halvorn::HostEnvironment host;
  host.programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  host.clockSeconds = static_cast<std::int64_t>(std::time(nullptr));
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) host.sourceDateEpoch = epoch;
  host.entropySeed = [] { return static_cast<std::uint32_t>(std::random_device{}()); };
  host.stdoutIsTerminal = isatty(STDOUT_FILENO) != 0;
  host.stderrIsTerminal = isatty(STDERR_FILENO) != 0;
  host.steadySeconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  host.stop = &stop;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return halvorn::HalvornMain(args, in, std::cout, std::cerr, host);
}
