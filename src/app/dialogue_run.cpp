/*
 * Carries one analysis from report header to finished report: the counts from the significance run
 * become a GeneResult, which supplies the graph values and is returned to the caller.
 */
#include "app/dialogue_run.h"

#include "report/run_driver.h"
#include "significance/progress_bar.h"
#include "significance/significance_run.h"

namespace halvorn {

GeneResult DoRun(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                 RunResults& results, ReplicateSimulator& engine, RandomStream& random, Console& console,
                 OutputFile& output, const RunSettings& settings, const StopSource* stop) {
  BeginRunReport(params, observed, stats, output);

  ProgressBar bar(console, params.NumReps);
  // Joins the bar and the stop source in the single observer that RunSignificance takes.
  StoppableObserver observer(bar, stop);
  bar.WriteHead();
  const SignificanceOutcome outcome =
      RunSignificance(params, observed, stats, engine, random, results, observer, settings);
  bar.Finish();
  // Throwing here, before MakeGeneResult, keeps the counts of a partial run out of any result.
  if (!outcome.finished) ThrowIfStopRequested(stop);

  GeneResult result = MakeGeneResult(params, observed, stats, outcome.counts, results, settings.seed, settings.streams);
  results.MaxGCritOverall = result.graphCriticalG;
  results.MaxGRecombIndex = result.graphParameter;
  FinishRunReport(result, console, output);
  return result;
}

}  // namespace halvorn
