#include "significance/run_driver.h"

#include "significance/progress_bar.h"
#include "significance/results_report.h"
#include "significance/significance_run.h"

namespace halvorn {
namespace {

// The progress bar, asked before every replicate whether to stop.
class StoppableProgress : public ProgressBar {
 public:
  StoppableProgress(Console& console, LongInt numReps, const StopSource* stop)
      : ProgressBar(console, numReps), stop_(stop) {}

  bool StopRequested() override { return stop_ != nullptr && stop_->Requested(); }

 private:
  const StopSource* stop_;
};

}  // namespace

void DoRun(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats, RunResults& results,
           ReplicateSimulator& engine, RandomStream& random, Console& console, OutputFile& output,
           const StopSource* stop) {
  WriteHeaderBlock(params, observed, stats, output);
  observed.NumVarSites = observed.NumPoly + observed.NumFixed;

  StoppableProgress bar(console, params.NumReps, stop);
  bar.WriteHead();
  const SignificanceOutcome outcome = RunSignificance(params, observed, stats, engine, random, results, bar);
  bar.Finish();
  if (!outcome.finished) ThrowIfStopRequested(stop);

  WriteScreenSummary(params, observed, stats, console);
  WriteResultsRows(params, stats, outcome.counts, console, output);
  WriteCriticalValues(params, stats, results, console, output);
}

}  // namespace halvorn
