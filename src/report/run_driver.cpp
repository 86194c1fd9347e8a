/*
 * Assembles the text report from a finished or stopped result, in the order observed data, run,
 * then graphs. RenderReport calls the section writers, and each ends its section with
 * FinishSection. The run section puts the model lines first, then joins the two report halves that
 * other front ends can call separately. The observed data goes to the file only, while the later
 * sections are also given the screen.
 */
#include "report/run_driver.h"

#include <array>
#include <cstdio>
#include <memory>

#include "graph/sliding_window_graph.h"
#include "observed/observed_report.h"
#include "report/results_report.h"
#include "significance/run_settings.h"
#include "sim/null_model.h"

namespace halvorn {

void BeginRunReport(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                    OutputFile& output) {
  WriteHeaderBlock(params, observed, stats, output);
}

// The file must already have its header from BeginRunReport, because only the screen summary is
// written here; otherwise the rows would land in the file without a column head.
void FinishRunReport(const GeneResult& result, Console& summary, OutputFile& output) {
  WriteScreenSummary(result.settings, result.observed, result.statistics, summary);
  WriteResultsRows(result, summary, output);
  WriteCriticalValues(result, summary, output);
}

void WriteObservedSection(const GeneResult& result, OutputFile& output) {
  WriteObservedReport(result.observed, result.statistics, output);
  output.FinishSection();
}

namespace {

// The format must take exactly one double. Output beyond 63 characters would be cut, still
// terminated.
std::string Real(double value, const char* format) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, value);
  return buffer.data();
}

}  // namespace

// Generations are printed through the factor 4N, so an ingroup size of 10000 gives 40000.
std::string DemographyReportLines(const DemographyRecord& demography) {
  return "Null model: coalescent with demography; divergence time " + Real(demography.history.splitTime, "%.6f") +
         " x 4N generations (from " + demography.path + ").\nDemography: ingroup " + demography.ingroup +
         ", outgroup " + demography.outgroup + ", common ancestor " + demography.ancestor + "; split " +
         Real(demography.splitGenerations, "%.10g") +
         " generations ago; times scaled by 4N = " + Real(4.0 * demography.ingroupSize, "%.10g") +
         " generations, N = " + Real(demography.ingroupSize, "%.10g") +
         " the ingroup's present size, and coalescence in each population at rate N / N(t) per pair and unit of "
         "2N generations.\n";
}

// Names one sequence and counts the rest: three names give "3 sequences (" and the name, then "
// and 2 more". The subtraction is reached only when m is above 1, so the unsigned value cannot
// wrap.
std::string OutgroupSampleReportLine(const AlignmentCounts& counts) {
  const std::size_t m = counts.outgroupNames.size();
  const std::string more = m > 1 ? " and " + std::to_string(m - 1) + " more" : "";
  return "Outgroup sample: " + std::to_string(m) + (m == 1 ? " sequence (" : " sequences (") + counts.outgroupName +
         more + "); " + std::to_string(counts.outgroupPolymorphisms) +
         " complete columns polymorphic in the outgroup only left out; the null model simulates " + std::to_string(m) +
         (m == 1 ? " outgroup lineage" : " outgroup lineages") + ".\n";
}

void WriteRunSection(const GeneResult& result, Console& summary, OutputFile& output) {
  if (result.streams == StreamMode::kIndependent) output.Write(IndependentStreamsReportLine(result.seed));
  // A demography record takes precedence, so a run never gets two model lines; a run with neither
  // it nor the coalescent model gets none.
  if (result.demography) {
    output.Write(DemographyReportLines(*result.demography));
  } else if (result.nullModel == NullModel::kCoalescent) {
    output.Write(NullModelReportLine(result.nullModel, result.divergenceTime, result.divergenceGiven));
  }
  // The second test upholds the non-empty list that OutgroupSampleReportLine requires.
  if (result.alignment && !result.alignment->outgroupNames.empty()) {
    output.Write(OutgroupSampleReportLine(*result.alignment));
  }
  BeginRunReport(result.settings, result.observed, result.statistics, output);
  FinishRunReport(result, summary, output);
  if (result.stopped) {
    const std::string line = RunStoppedLine(result);
    output.WriteLine(line);
    // The screen needs a blank line here; the file already has two from WriteCriticalValues.
    summary.WriteLine();
    summary.WriteLine(line);
  }
  output.FinishSection();
}

void WriteGraphSection(const GeneResult& result, std::size_t graph, const RunResults& inputs, Console& summary,
                       OutputFile& output) {
  // The at() call throws std::out_of_range for a graph number the result does not have.
  WriteGraph(true, result.graphs.at(graph).windowSize, result.observed, result.statistics, inputs,
             result.GraphReplicates(), summary, output);
  output.FinishSection();
}

void RenderReport(const GeneResult& result, Console& summary, OutputFile& output) {
  WriteObservedSection(result, output);
  WriteRunSection(result, summary, output);
  const auto inputs = std::make_unique<RunResults>();
  // Loaded once, before the loop, and shared by all the graphs.
  LoadGraphInputs(result, *inputs);
  for (std::size_t g = 0; g < result.graphs.size(); ++g) WriteGraphSection(result, g, *inputs, summary, output);
}

}  // namespace halvorn
