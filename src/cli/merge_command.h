// `halvorn merge`: the shards of a scan (scan --shard K/N --json PATH) joined
// into the table, JSON file, HTML page and figures of the whole scan, the
// same bytes as the scan run on one machine writes (the command line in the
// JSON and on the page excepted: it is the merge's).
//
// Before anything is written the merge plans its outputs, reads every shard
// and checks that all come from one scan (version, seed, null model,
// settings, inputs with their SHA-256, N and the gene count), that each
// shard 1..N is there exactly once and holds exactly its genes. q-values are
// computed over all genes here; shards hold none. The page and figures draw
// the genes they show from a second run of each (scan_html.h), so with
// --html or --figures-dir the merge also reads the scan's inputs, at the
// paths the shards name, and refuses them unless their SHA-256 is the
// shards'.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/host_environment.h"
#include "cli/scan_html.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace halvorn {

struct MergeCommandLine {
  std::vector<std::string> shards;
  std::string output;  // run shards only: the report
  std::string table, json;
  ScanPageOptions page;  // --html, --figures-dir and their settings
  bool force = false;
};

void DefineMergeCommand(CLI::App& merge, MergeCommandLine& command);

// Returns the exit status of a merge done; a merge refused or stopped
// throws (common/errors.h) for the entry point to report.
// Shards of a run (run --shard K/N, run_merge.h) are told from a scan's by
// their records and merged into the run's report, table, record and page.
int RunMerge(const MergeCommandLine& command, const std::vector<std::string>& commandLine, std::ostream& out,
             std::ostream& err, const HostEnvironment& host = {});

}  // namespace halvorn
