// Helpers for tests that run `halvorn scan` in-process with hooks into its
// work: the command line parsed as the program parses it, then ExecuteScan
// with the hooks, its standard output and error kept, and an error ended as
// the program ends it (its message on error, its exit status).
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_command.h"
#include "command_harness.h"
#include "common/errors.h"
#include "common/stop_source.h"

namespace halvorn::test_support {

// `args` begins with "scan", as for HalvornMain.
inline CommandResult ScanWithHooks(const std::vector<std::string>& args, const HostEnvironment& host,
                                   const ScanHooks& hooks) {
  CLI::App app;
  ScanCommandLine command;
  DefineScanCommand(app, command);
  std::vector<std::string> parsed(args.begin() + 1, args.end());
  std::reverse(parsed.begin(), parsed.end());
  app.parse(parsed);
  std::ostringstream out;
  std::ostringstream err;
  CommandResult result;
  try {
    result.status = ExecuteScan(command, args, out, err, host, hooks);
  } catch (...) {
    const CommandEnding ending = EndingOf(std::current_exception(), "halvorn scan");
    err << ending.message;
    result.status = ending.status;
  }
  result.out = out.str();
  result.err = err.str();
  return result;
}

// The scan stopped as by SIGINT once `genes` genes have finished.
inline CommandResult ScanStoppedAfter(const std::vector<std::string>& args, const HostEnvironment& host,
                                      std::size_t genes) {
  StopSource stop;
  HostEnvironment stoppable = host;
  stoppable.stop = &stop;
  ScanHooks hooks;
  hooks.afterGeneRun = [&stop, genes](std::size_t finished) {
    if (finished == genes) stop.Request(SIGINT);
  };
  return ScanWithHooks(args, stoppable, hooks);
}

}  // namespace halvorn::test_support
