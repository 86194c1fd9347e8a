#include "significance/run_driver.h"

#include "statistics/heterogeneity_statistics.h"
#include "sim/divergence_time.h"
#include "significance/progress_bar.h"
#include "significance/results_report.h"
#include "significance/tail_counts.h"

namespace halvorn {

void DoRun(const RunParameters& params, ObservedData& observed, const ObservedStatistics& stats, RunResults& results,
           ReplicateSimulator& engine, RandomStream& random, Console& console, OutputFile& output) {
  WriteHeaderBlock(params, observed, stats, output);

  const double divergenceTime = EstimateDivergenceTime(params.NumSequences, observed.NumPoly, observed.NumFixed);
  observed.NumVarSites = observed.NumPoly + observed.NumFixed;
  engine.Prepare({params.NumSequences, params.NumSites, observed.NumPoly, observed.NumFixed, divergenceTime});

  HeterogeneityStatistics calculator;
  calculator.Prepare(observed.NumPoly, observed.NumFixed, observed.NumVarSites, stats.MinWindowSize,
                     stats.MaxWindowSize);

  ProgressBar bar(console, params.NumReps);
  bar.WriteHead();
  TailCounts counts;
  for (int r = 1; r <= params.NumRecomb; ++r) {
    const double currentRecomb = params.RecombArray[static_cast<std::size_t>(r)];
    bar.BeginBar(r);
    counts.Reset(r);
    MaxGHistogram& histogramRow = results.MaxGCountArray[static_cast<std::size_t>(r)];
    histogramRow.fill(0);
    for (LongInt k = 1; k <= params.NumReps; ++k) {
      bar.BeforeReplicate(k);
      engine.SimulateReplicate(currentRecomb, random);
      const HeterogeneityResult sim = calculator.Compute(engine.SitePoly());
      CountReplicate({sim.MaxG, sim.MaxAverageG, sim.NumRuns, sim.KS}, stats, r, counts, histogramRow);
    }
  }
  bar.Finish();

  WriteScreenSummary(params, observed, stats, console);
  WriteResultsRows(params, stats, counts, console, output);
  WriteCriticalValues(params, stats, results, console, output);
}

}  // namespace halvorn
