// One complete analysis pass as the dialogue shows it: the header block, the
// progress bar over the significance run (significance_run.h), and the
// results and critical values on the console and in the report.
//
// Its two halves serve every front end that writes the same report: the
// dialogue puts its progress bar between them, the command line its own
// progress display, so both write the report with the same code.
//
// The run resets NumVarSites to NumPoly + NumFixed, rebuilds rows 1..NumRecomb
// of the histograms from nothing and leaves the critical values for the graph.
// It reads no console input. The random stream is the program's one stream:
// a second run continues it. `settings` spreads the run over threads; the
// console and the report are the same bytes for any number of threads.
//
// Given a stop source, the run polls it before every replicate; a requested
// stop ends the progress bar's line and throws InterruptStop, with the run's
// part of the report (its header block) left unfinished in `output`.
#pragma once

#include "common/console.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "common/stop_source.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/tail_counts.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

// The first half: the header block in the report; resets NumVarSites.
void BeginRunReport(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats,
                    OutputFile& output);

// The second half, after the run: the summary, the results rows and the
// critical values on `summary` and in the report. Leaves the graph's
// critical value and parameter in `results`.
void FinishRunReport(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                     const TailCounts& counts, RunResults& results, Console& summary, OutputFile& output);

void DoRun(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats, RunResults& results,
           ReplicateSimulator& engine, RandomStream& random, Console& console, OutputFile& output,
           const RunSettings& settings = {}, const StopSource* stop = nullptr);

}  // namespace halvorn
