// Helpers for tests that run Halvorn's command line in-process through
// HalvornMain, with a made-up host: a fixed clock and entropy seed, no
// terminal, and a steady clock that never moves.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/halvorn_main.h"
#include "session_harness.h"

namespace halvorn::test_support {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline HostEnvironment TestHost(const TempFolder& folder) {
  HostEnvironment host;
  host.programPath = folder / "halvorn";
  host.clockSeconds = 1766000000;
  host.entropySeed = [] { return 4242u; };
  host.steadySeconds = [] { return 0.0; };
  return host;
}

inline CommandResult Halvorn(const std::vector<std::string>& args, const HostEnvironment& host,
                             const std::string& answers = "") {
  std::istringstream in(answers);
  std::ostringstream out;
  std::ostringstream err;
  CommandResult result;
  result.status = HalvornMain(args, in, out, err, host);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace halvorn::test_support
