#include "significance/significance_run.h"

#include "sim/divergence_time.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {

SignificanceOutcome RunSignificance(const RunParameters& params, const ObservedData& observed,
                                    const ObservedStatistics& stats, ReplicateSimulator& engine, RandomStream& random,
                                    RunResults& results, RunObserver& observer) {
  const LongInt numVarSites = observed.NumPoly + observed.NumFixed;
  const double divergenceTime = EstimateDivergenceTime(params.NumSequences, observed.NumPoly, observed.NumFixed);
  engine.Prepare({params.NumSequences, params.NumSites, observed.NumPoly, observed.NumFixed, divergenceTime});

  HeterogeneityStatistics calculator;
  calculator.Prepare(observed.NumPoly, observed.NumFixed, numVarSites, stats.MinWindowSize, stats.MaxWindowSize);

  SignificanceOutcome outcome;
  for (int r = 1; r <= params.NumRecomb; ++r) {
    const double currentRecomb = params.RecombArray[static_cast<std::size_t>(r)];
    outcome.counts.Reset(r);
    MaxGHistogram& histogramRow = results.MaxGCountArray[static_cast<std::size_t>(r)];
    histogramRow.fill(0);
    observer.ParameterStarted(r);
    for (LongInt k = 1; k <= params.NumReps; ++k) {
      if (observer.StopRequested()) return outcome;
      engine.SimulateReplicate(currentRecomb, random);
      const HeterogeneityResult sim = calculator.Compute(engine.SitePoly());
      CountReplicate({sim.MaxG, sim.MaxAverageG, sim.NumRuns, sim.KS}, stats, r, outcome.counts, histogramRow);
      observer.ReplicateDone(r, k);
    }
    observer.ParameterDone(r);
  }
  outcome.finished = true;
  return outcome;
}

}  // namespace halvorn
