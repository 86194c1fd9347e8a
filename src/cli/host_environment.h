// What the program takes from the operating system, gathered by main so that
// every command can be run in-process with a made-up host.
//
// clockSeconds is the clock read once at start-up (whole seconds since the
// epoch); the interactive program seeds its random stream from it, cut to 32
// bits. entropySeed, called at most once, gives a seed from the operating
// system's entropy for runs started without --seed. `stop` hears the
// signals that ask Halvorn to stop; the console input given to HalvornMain
// wakes from a blocked read when it does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/stop_source.h"
#include "significance/run_settings.h"

namespace halvorn {

struct HostEnvironment {
  std::string programPath;  // argv[0] as the operating system passed it
  std::int64_t clockSeconds = 0;
  // SOURCE_DATE_EPOCH as the environment gives it, when it is set: the time
  // the JSON record names in place of the clock.
  std::optional<std::string> sourceDateEpoch;
  std::function<std::uint32_t()> entropySeed;
  bool stdoutIsTerminal = false;
  bool stderrIsTerminal = false;
  // Seconds on a steady clock, for the progress display's elapsed time.
  std::function<double()> steadySeconds;
  // Where a stop is requested (SIGINT, SIGTERM, SIGHUP); none in tests that
  // do not interrupt.
  StopSource* stop = nullptr;
  // How a run starts its worker threads; empty: std::thread (tests give one
  // that fails as a system at its limit of threads does).
  ThreadStarter startThread;
};

}  // namespace halvorn
