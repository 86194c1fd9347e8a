// The calling thread's side of a significance run: it files each
// replicate's statistics in the tail counts and the histogram row of its
// parameter and tells the observer, strictly in replicate order, whoever
// computed the statistics. Row r and its counts are cleared when replicate 1
// of parameter r comes up, so after a finished run the bins of each row add
// up to NumReps (with sequential stopping, up to the replicates the
// parameter drew before it was decided). It counts the parameters finished
// in the outcome it fills.
#pragma once

#include "common/run_parameters.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/significance_run.h"
#include "significance/tail_counts.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {

class ReplicateTally {
 public:
  ReplicateTally(const RunParameters& params, const ObservedStatistics& stats, RunResults& results,
                 RunObserver& observer, SignificanceOutcome& outcome, LongInt exceedances = 0)
      : params_(params),
        stats_(stats),
        results_(results),
        observer_(observer),
        outcome_(outcome),
        exceedances_(exceedances) {}

  // Before replicate k of parameter r: begins the parameter when k is 1,
  // then asks the observer; false when it asks to stop.
  bool BeforeReplicate(int r, LongInt k) {
    if (k == 1) {
      outcome_.counts.Reset(r);
      results_.MaxGCountArray[static_cast<std::size_t>(r)].fill(0);
      observer_.ParameterStarted(r);
    }
    return !observer_.StopRequested();
  }

  // Files replicate k of parameter r and tells the observer; ends the
  // parameter after its last replicate, or once every test has stopped
  // (sequential stopping): true when it ended the parameter before NumReps,
  // so that the rest of its replicates are not wanted.
  bool AfterReplicate(int r, LongInt k, const ReplicateOutcome& outcome) {
    const bool decided = CountReplicate(outcome, stats_, r, outcome_.counts,
                                        results_.MaxGCountArray[static_cast<std::size_t>(r)], exceedances_);
    observer_.ReplicateDone(r, k);
    if (decided || k == params_.NumReps) {
      outcome_.parametersDone = r;
      observer_.ParameterDone(r);
    }
    return decided && k < params_.NumReps;
  }

  // Passes over replicate k of parameter r, left to another shard: the
  // observer hears of it as done, the counts never.
  void SkipReplicate(int r, LongInt k) {
    observer_.ReplicateDone(r, k);
    if (k == params_.NumReps) observer_.ParameterDone(r);
  }

 private:
  const RunParameters& params_;
  const ObservedStatistics& stats_;
  RunResults& results_;
  RunObserver& observer_;
  SignificanceOutcome& outcome_;
  LongInt exceedances_;
};

// The four statistics of a replicate table, as the counts take them.
inline ReplicateOutcome MeasureReplicate(const HeterogeneityStatistics& calculator,
                                         std::span<const std::uint8_t> sitePoly) {
  const HeterogeneityResult sim = calculator.Compute(sitePoly);
  return {sim.MaxG, sim.MaxAverageG, sim.NumRuns, sim.KS};
}

}  // namespace halvorn
