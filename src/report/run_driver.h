// The text report of a run, rendered from its GeneResult
// (results/gene_result.h): the two halves around a run's progress, and the
// command line's report section by section. Nothing here simulates.
//
// The two halves serve every front end that writes the same report: the
// dialogue (app/dialogue_run.h) puts its progress bar between them, the
// command line its own progress display, so both write the report with the
// same code.
#pragma once

#include <cstddef>

#include "common/console.h"
#include "common/output_file.h"
#include "common/run_parameters.h"
#include "observed/alignment_counts.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "results/gene_result.h"
#include "significance/run_results.h"
#include "sim/size_history.h"

namespace halvorn {

// The first half: the header block in the report.
void BeginRunReport(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                    OutputFile& output);

// The second half, after the run: the summary, the results rows and the
// critical values on `summary` and in the report.
void FinishRunReport(const GeneResult& result, Console& summary, OutputFile& output);

// The sections of the command line's report, each ended with
// output.FinishSection(): the observed data, the run (a line on independent
// streams, one naming the coalescent model and one on the whole outgroup
// sample first when the run used them, the header block, the results and
// critical values; for a result stopped part-way, those of its finished
// parameters and the line saying where it stopped), and graph number
// `graph` of result.graphs. `inputs` is
// the result's graph inputs (LoadGraphInputs).
void WriteObservedSection(const GeneResult& result, OutputFile& output);
void WriteRunSection(const GeneResult& result, Console& summary, OutputFile& output);

// The report's opening lines for a run under a demographic history (each
// ended by a newline): the model, the split and how time is scaled.
std::string DemographyReportLines(const DemographyRecord& demography);

// The report's line for a run on the whole outgroup sample (ended by a
// newline): the sample's size, the columns left out as polymorphic in the
// outgroup only, and the outgroup lineages simulated. `counts.outgroupNames`
// is not empty.
std::string OutgroupSampleReportLine(const AlignmentCounts& counts);
void WriteGraphSection(const GeneResult& result, std::size_t graph, const RunResults& inputs, Console& summary,
                       OutputFile& output);

// The whole report of a finished result, section after section, as
// `halvorn run` writes it.
void RenderReport(const GeneResult& result, Console& summary, OutputFile& output);

}  // namespace halvorn
