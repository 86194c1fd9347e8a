// One complete analysis pass as the dialogue shows it: the header block, the
// progress bar over the significance run (significance_run.h), and the
// results and critical values on the console and in the report, rendered by
// report/run_driver.h from the run's GeneResult.
//
// DoRun rebuilds rows 1..NumRecomb of the histograms from nothing, makes the
// run's GeneResult and leaves its critical value and parameter in `results`
// for the graph. It reads no console input. The random stream is the
// program's one stream: a second run continues it. `settings` spreads the
// run over threads; the console and the report are the same bytes for any
// number of threads.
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
#include "results/gene_result.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

GeneResult DoRun(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                 RunResults& results, ReplicateSimulator& engine, RandomStream& random, Console& console,
                 OutputFile& output, const RunSettings& settings = {}, const StopSource* stop = nullptr);

}  // namespace halvorn
