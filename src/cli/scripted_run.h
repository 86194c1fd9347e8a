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
// With --shard K/N (independent streams) it runs only the blocks shard K
// takes and writes them to --json as a shard record (records/result_json.h,
// "shard"); `halvorn merge` sums the shards' counts and histograms and
// renders the run's outputs from them with RenderMergedRun, the same bytes
// the run on one machine writes.
//
// Before any file is created it refuses (UsageError) an input file it cannot
// open, a report, table or JSON path that names an existing file (unless
// force) or the input file (however named), two outputs that name one file,
// and a graph window size above the number of variable sites. A file the
// reader refuses and a failed write are FailureStops; the report then holds
// what was written before the stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/host_environment.h"
#include "cli/run_options.h"
#include "common/stop_source.h"
#include "output/output_plan.h"
#include "records/result_json.h"
#include "results/gene_result.h"
#include "significance/run_results.h"
#include "significance/significance_run.h"

namespace halvorn {

// Returns 0 after a complete run; throws UsageError or FailureStop.
// `commandLine` is recorded in the JSON file as given.
int ExecuteRun(const RunOptions& options, const std::vector<std::string>& commandLine, std::ostream& out,
               std::ostream& err, const HostEnvironment& host);

// The time a JSON record names: SOURCE_DATE_EPOCH when it is set, else the
// clock. Throws UsageError for a malformed SOURCE_DATE_EPOCH.
std::int64_t ProvenanceSeconds(const HostEnvironment& host);

// The table and the JSON record of a finished run, where planned; a stop is
// heard while the JSON record is made.
void WriteRunRecords(const GeneResult& result, const std::string& reportPath,
                     const std::optional<PlannedOutput>& tableOutput, const std::optional<PlannedOutput>& jsonOutput,
                     const std::optional<Provenance>& provenance, const StopSource* stop = nullptr);

// The window sizes of --graph with "best" replaced by the window size of the
// largest G; throws UsageError (naming --graph and `inputName`) when no
// G-test can be done or a size exceeds the variable sites.
std::vector<LongInt> ResolveGraphWindows(const std::vector<LongInt>& sizes, const GeneResult& result,
                                         const std::string& inputName);

// The simulation step of `halvorn run` (and of the Python module's run):
// the replicates of the run (or of its shard) for the observed data in
// `result`, with the options' null model, history, streams, threads and
// stopping rule; fills the counts of `result` and returns the histograms.
// `progress` hears the run's events; the null model's warnings go to `err`.
// A stop after one or more parameters finished (not in a shard) ends the
// run there and marks `result` stopped (GeneResult::stopped); any other
// stop throws InterruptStop.
std::unique_ptr<RunResults> SimulateRun(const RunOptions& options, GeneResult& result, RunObserver& progress,
                                        std::ostream& err, const HostEnvironment& host);

// The outputs of a run whose counts and histograms (`inputs`, rows
// 1..NumRecomb) are complete but were not simulated here (a merge of
// shards): the report at options.outputPath (when given) with a graph for
// every options.graphWindowSizes, the figures and page options asks for,
// the table and the record, and the console summary on `out`. Every output
// must be planned already. Returns 0, or 128 + N when signal N stops it;
// throws FailureStop.
int RenderMergedRun(const RunOptions& options, GeneResult result, RunResults& inputs,
                    const std::optional<PlannedOutput>& tableOutput, const std::optional<PlannedOutput>& jsonOutput,
                    const std::optional<Provenance>& provenance, std::ostream& out, std::ostream& err,
                    const HostEnvironment& host);

}  // namespace halvorn
