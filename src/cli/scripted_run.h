// `halvorn run`: one whole analysis from checked options, with no dialogue.
//
// It writes the same report, byte for byte, as the interactive program with
// the same seed and answers followed by "g", W, "y" for every --graph W: the
// observed report, the run, then each graph's saved tables. The console
// summary (the results table and critical values, the same lines the
// dialogue shows, and each graph's plot) goes to `out`, framed by a line
// with the seed and a line naming the parameter the graph's P-values use;
// the progress display goes to `err`.
//
// Before any file is created it refuses (UsageError) an input file it cannot
// open, a report, table or JSON path that names an existing file (unless
// force) or the input file (however named), two outputs that name one file,
// and a graph window size above the number of variable sites. A file the
// reader refuses and a failed write are FailureStops; the report then holds
// what was written before the stop.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/host_environment.h"
#include "cli/run_options.h"

namespace halvorn {

// Returns 0 after a complete run; throws UsageError or FailureStop.
// `commandLine` is recorded in the JSON file as given.
int ExecuteRun(const RunOptions& options, const std::vector<std::string>& commandLine, std::ostream& out,
               std::ostream& err, const HostEnvironment& host);

}  // namespace halvorn
