// One complete analysis pass as the dialogue shows it: the header block, the
// progress bar over the significance run (significance_run.h), and the
// results and critical values on the console and in the report.
//
// The run resets NumVarSites to NumPoly + NumFixed, rebuilds rows 1..NumRecomb
// of the histograms from nothing and leaves the critical values for the graph.
// It reads no console input. The random stream is the program's one stream:
// a second run continues it. `settings` spreads the run over threads; the
// console and the report are the same bytes for any number of threads.
#pragma once

#include "common/console.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

void DoRun(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats, RunResults& results,
           ReplicateSimulator& engine, RandomStream& random, Console& console, OutputFile& output,
           const RunSettings& settings = {});

}  // namespace halvorn
