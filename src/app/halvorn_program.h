// The one entry point that runs a whole Halvorn session.
//
// Everything the program does goes through RunHalvorn: answers come from
// `in`, the console output goes to `out`, the program folder is taken from
// `programPath` (as the operating system passed it), and the random stream
// is seeded once from `seed`. It returns the exit status: 0 after "q",
// 217 after a failure stop, 128 + the signal's number after a stop request
// (SessionOptions::stop). main only wires it to the real console, clock and
// signals, so every dialogue can be run in-process by the tests.
//
// The report reaches the output file section by section, each as soon as it
// is finished: the observed report, each run, each saved graph's tables. A
// stop (a failure or a stop request) drops the section under way and says on
// the console what the file holds.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "common/stop_source.h"
#include "sim/simulation_engines.h"

namespace halvorn {

struct SessionOptions {
  // Flush the console after every write (true when stdout is a terminal).
  bool consoleIsTerminal = false;
  // The simulation engine; every engine gives the same replicates.
  SimulatorMaker engine = &MakeFastSimulator;
  // Polled between replicates and at every console read; nullptr: never stops.
  const StopSource* stop = nullptr;
  // Where warnings about the input file go (standard error in the program),
  // one line each; nullptr: nowhere. Standard output stays as it is.
  std::ostream* warnings = nullptr;
  // Threads of every run: 0 (the default) for every processor this process
  // may run on, 1 to run on the calling thread alone. The session's bytes
  // are the same for any number.
  int threads = 0;
};

int RunHalvorn(std::istream& in, std::ostream& out, const std::string& programPath, std::uint32_t seed,
               const SessionOptions& options = {});

}  // namespace halvorn
