#include "significance/run_driver.h"

#include "significance/progress_bar.h"
#include "significance/results_report.h"
#include "significance/significance_run.h"

namespace halvorn {

void DoRun(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats, RunResults& results,
           ReplicateSimulator& engine, RandomStream& random, Console& console, OutputFile& output,
           const RunSettings& settings) {
  WriteHeaderBlock(params, observed, stats, output);
  observed.NumVarSites = observed.NumPoly + observed.NumFixed;

  ProgressBar bar(console, params.NumReps);
  bar.WriteHead();
  const SignificanceOutcome outcome = RunSignificance(params, observed, stats, engine, random, results, bar, settings);
  bar.Finish();

  WriteScreenSummary(params, observed, stats, console);
  WriteResultsRows(params, stats, outcome.counts, console, output);
  WriteCriticalValues(params, stats, results, console, output);
}

}  // namespace halvorn
