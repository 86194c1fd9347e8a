/*
 * Joins the header block, the significance run and the closing report into one pass. The header is
 * written before the run; the closing half needs the run's tail counts and the histograms it left
 * in the results.
 */
#include "significance/run_driver.h"

#include "significance/progress_bar.h"
#include "significance/results_report.h"
#include "significance/significance_run.h"

namespace halvorn {
void BeginRunReport(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats,
                    OutputFile& output) {
  WriteHeaderBlock(params, observed, stats, output);
  observed.NumVarSites = observed.NumPoly + observed.NumFixed;
}

void FinishRunReport(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                     const TailCounts& counts, RunResults& results, Console& summary, OutputFile& output) {
  WriteScreenSummary(params, observed, stats, summary);
  WriteResultsRows(params, stats, counts, summary, output);
  WriteCriticalValues(params, stats, results, summary, output);
}

void DoRun(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats, RunResults& results,
           ReplicateSimulator& engine, RandomStream& random, Console& console, OutputFile& output,
           const RunSettings& settings, const StopSource* stop) {
  BeginRunReport(params, observed, stats, output);

  ProgressBar bar(console, params.NumReps);
  StoppableObserver observer(bar, stop);
  bar.WriteHead();
  const SignificanceOutcome outcome =
      RunSignificance(params, observed, stats, engine, random, results, observer, settings);
  // Comes before the stop check, which may throw, so the bar's line is ended either way.
  bar.Finish();
  // A finished run skips the check, so a stop requested after the last replicate still gets a
  // complete report.
  if (!outcome.finished) ThrowIfStopRequested(stop);

  FinishRunReport(params, observed, stats, outcome.counts, results, console, output);
}

}  // namespace halvorn
