// One complete analysis pass as the dialogue shows it: the header block, the
// progress bar over the significance run (significance_run.h), and the
// results and critical values on the console and in the report; and the
// report's sections as they render a GeneResult (results/gene_result.h).
//
// Its two halves serve every front end that writes the same report: the
// dialogue puts its progress bar between them, the command line its own
// progress display, so both write the report with the same code.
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

#include <cstddef>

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
#include "significance/tail_counts.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

// The first half: the header block in the report.
void BeginRunReport(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                    OutputFile& output);

// The second half, after the run: the summary, the results rows and the
// critical values on `summary` and in the report.
void FinishRunReport(const GeneResult& result, Console& summary, OutputFile& output);

GeneResult DoRun(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                 RunResults& results, ReplicateSimulator& engine, RandomStream& random, Console& console,
                 OutputFile& output, const RunSettings& settings = {}, const StopSource* stop = nullptr);

// The sections of the command line's report, each ended with
// output.FinishSection(): the observed data, the run (a line on independent
// streams and one naming the coalescent model first when the run used them, the header block, the results and
// critical values; for a result stopped part-way, those of its finished
// parameters and the line saying where it stopped), and graph number
// `graph` of result.graphs. `inputs` is
// the result's graph inputs (LoadGraphInputs).
void WriteObservedSection(const GeneResult& result, OutputFile& output);
void WriteRunSection(const GeneResult& result, Console& summary, OutputFile& output);

// The report's opening lines for a run under a demographic history (each
// ended by a newline): the model, the split and how time is scaled.
std::string DemographyReportLines(const DemographyRecord& demography);
void WriteGraphSection(const GeneResult& result, std::size_t graph, const RunResults& inputs, Console& summary,
                       OutputFile& output);

// The whole report of a finished result, section after section, as
// `halvorn run` writes it.
void RenderReport(const GeneResult& result, Console& summary, OutputFile& output);

}  // namespace halvorn
