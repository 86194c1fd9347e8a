/*
 * Builds the value that holds one gene's analysis from the raw tail counts and histogram rows of a
 * run, and derives the graph's numbers from it. MakeGeneResult copies the inputs, fills one
 * ParameterResult per recombination parameter and ends in SetCriticalValues.
 * KeepFinishedParameters cuts that list short and calls SetCriticalValues again, because the
 * graph's parameter may be among those dropped. For graphs, LoadGraphInputs writes the histograms
 * and the critical value into a RunResults of the kind AddGraph takes its P-values from. Rows in
 * RunResults count from 1, entries in `parameters` from 0.
 */
#include "results/gene_result.h"

#include <numeric>

#include "statistics/g_statistic.h"

namespace halvorn {

// With sequential stopping a parameter may end below NumReps, so only the number of parameters
// decides. A result cut by KeepFinishedParameters has fewer than NumRecomb and is not finished.
bool GeneResult::Finished() const {
  for (const ParameterResult& p : parameters) {
    if (p.completed != settings.NumReps && exceedances == 0) return false;
  }
  return static_cast<int>(parameters.size()) == settings.NumRecomb;
}

// The test for graphParameter < 1 comes first because Parameter(0) would index out of range and
// throw.
LongInt GeneResult::GraphReplicates() const {
  if (exceedances == 0 || graphParameter < 1) return settings.NumReps;
  return Parameter(graphParameter).completed;
}

GeneResult MakeGeneResult(const RunParameters& settings, const ObservedData& observed, const ObservedStatistics& stats,
                          const TailCounts& counts, const RunResults& histograms, std::uint32_t seed,
                          StreamMode streams, LongInt exceedances) {
  GeneResult result;
  result.exceedances = exceedances;
  result.settings = settings;
  result.observed = observed;
  result.statistics = stats;
  result.seed = seed;
  result.streams = streams;
  for (int r = 1; r <= settings.NumRecomb; ++r) {
    const auto i = static_cast<std::size_t>(r);
    ParameterResult p;
    p.recombination = settings.RecombArray[i];
    for (const HeterogeneityTest test : kTests) p.tail.at(TestIndex(test)) = counts.Tail(test, r);
    p.maxGHistogram = histograms.MaxGCountArray[i];
    // The LongInt start value makes the sum run in LongInt. It must be ready before the next loop,
    // which uses it as b when the number of replicates is fixed.
    p.completed = std::accumulate(p.maxGHistogram.begin(), p.maxGHistogram.end(), LongInt{0});
    for (const HeterogeneityTest test : kTests) {
      p.used.at(TestIndex(test)) = exceedances > 0 ? counts.Used(test, r) : p.completed;
    }
    result.parameters.push_back(p);
  }
  // Comes last because it reads the statistics and every histogram set above.
  SetCriticalValues(result);
  return result;
}

void KeepFinishedParameters(GeneResult& result, int finished, int signalNumber) {
  result.parameters.resize(static_cast<std::size_t>(finished));
  result.stopped = RunStop{signalNumber};
  SetCriticalValues(result);
}

void SetCriticalValues(GeneResult& result) {
  // Cleared first, so that the early return below leaves no graph parameter from an earlier call.
  result.graphParameter = 0;
  result.graphCriticalG = 0.0L;
  if (!result.statistics.GTestsDone()) {
    for (ParameterResult& p : result.parameters) p.critical = {};
    return;
  }
  std::vector<CriticalBins> bins;
  for (ParameterResult& p : result.parameters) {
    // A parameter without replicates still adds an empty entry, which keeps positions in `bins` in
    // step with `parameters` for the index chosen below.
    p.critical = p.completed > 0 ? FindCriticalBins(p.maxGHistogram, p.completed) : CriticalBins{};
    bins.push_back(p.critical);
  }
  const GraphParameterChoice choice = ChooseGraphParameter(bins);
  result.graphParameter = choice.index;
  result.graphCriticalG = choice.criticalG;
}

void LoadGraphInputs(const GeneResult& result, RunResults& inputs) {
  for (std::size_t i = 0; i < result.parameters.size(); ++i) {
    // Rows past the last kept parameter are not cleared; they keep what `inputs` held before.
    inputs.MaxGCountArray[i + 1] = result.parameters[i].maxGHistogram;
  }
  inputs.MaxGCritOverall = result.graphCriticalG;
  inputs.MaxGRecombIndex = result.graphParameter;
}

GraphRecord MakeGraphRecord(SmallInt windowSize, const ObservedData& observed, const ObservedStatistics& stats,
                            const RunResults& results, LongInt numReps) {
  GraphRecord graph;
  graph.windowSize = windowSize;
  graph.withGValues = windowSize >= stats.MinWindowSize;
  // Window starts run from 1 to NumVarSites + 1 - w: 10 sites and w = 4 give 7 windows. A window
  // wider than the sites gives none.
  for (LongInt s = 1; s <= observed.NumVarSites + 1 - windowSize; ++s) {
    graph.windows.push_back(MakeWindowNumbers(observed, windowSize, s));
    // An empty P-value is stored when there are no G-values, so both vectors keep the same length.
    graph.windowPValues.push_back(graph.withGValues ? WindowPValue(graph.windows.back().gValue, results, numReps)
                                                    : std::nullopt);
  }
  if (graph.withGValues) {
    // Both ends count, so w = 4 gives 5 rows, a = 0 to 4.
    for (SmallInt a = 0; a <= windowSize; ++a) {
      const long double g = WindowG(a, windowSize, observed.NumPoly, observed.NumFixed);
      graph.possibleValues.push_back({a, g, WindowPValue(g, results, numReps)});
    }
  }
  return graph;
}

// `inputs` must describe the same graph parameter as `result`, since its histograms are used with
// the replicate count of `result`.
void AddGraph(GeneResult& result, SmallInt windowSize, const RunResults& inputs) {
  result.graphs.push_back(
      MakeGraphRecord(windowSize, result.observed, result.statistics, inputs, result.GraphReplicates()));
}

}  // namespace halvorn
