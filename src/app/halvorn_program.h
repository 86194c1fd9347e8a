// The one entry point that runs a whole Halvorn session.
//
// Everything the program does goes through RunHalvorn: answers come from
// `in`, the console output goes to `out`, the program folder is taken from
// `programPath` (as the operating system passed it), and the random stream
// is seeded once from `seed`. It returns the exit status: 0 after "q",
// 217 after a failure stop. main only wires it to the real console and clock,
// so every dialogue can be run in-process by the tests.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "sim/simulation_engines.h"

namespace halvorn {

struct SessionOptions {
  // Flush the console after every write (true when stdout is a terminal).
  bool consoleIsTerminal = false;
  // The simulation engine; every engine gives the same replicates.
  EngineChoice engine = EngineChoice::kFast;
  // Threads of every run: 0 (the default) for every processor this process
  // may run on, 1 to run on the calling thread alone. The session's bytes
  // are the same for any number.
  int threads = 0;
};

int RunHalvorn(std::istream& in, std::ostream& out, const std::string& programPath, std::uint32_t seed,
               const SessionOptions& options = {});

}  // namespace halvorn
