// GeneResult: one analysis of one gene, as a value that every output renders
// (the text report, the table, the JSON record, the figures) and that a JSON
// record reads back into.
//
// It holds the settings, the observed sites and their statistics, and per
// recombination parameter r (parameters[r - 1]) the tail count k of each of
// the four tests, the replicates counted B (`completed`, NumReps once the
// parameter is finished; with sequential stopping, the replicates the
// parameter drew before every test stopped, and each test's own b in
// `used`), the histogram of the largest G and its critical
// bins. graphParameter (0 for none) and graphCriticalG are the parameter the
// graph's P-values are taken against and its 95% critical value, as
// ChooseGraphParameter makes them from the parameters' bins. graphs holds
// the window table of every graph drawn, in the order drawn.
//
// Invariants once made by MakeGeneResult (or read from JSON):
// parameters.size() == settings.NumRecomb, each histogram's bins add up to
// its `completed`, statistics == ComputeObservedStatistics(observed). The G
// tests' counts mean nothing when !statistics.GTestsDone().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "graph/window_table.h"
#include "observed/alignment_counts.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "results/critical_values.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/tail_counts.h"
#include "sim/null_model.h"
#include "sim/size_history.h"

namespace halvorn {

struct ParameterResult {
  double recombination = 0.0;
  LongInt completed = 0;                   // B: the replicates counted
  std::array<LongInt, kTestCount> tail{};  // k of each test, by TestIndex
  // b of each test, by TestIndex: `completed` for
  // every test unless the run stopped tests at H exceedances.
  std::array<LongInt, 4> used{};
  MaxGHistogram maxGHistogram{};
  CriticalBins critical;

  LongInt Tail(HeterogeneityTest test) const { return tail.at(TestIndex(test)); }
  LongInt Used(HeterogeneityTest test) const { return used.at(static_cast<std::size_t>(test)); }
  // `exceedances`: the run's H (GeneResult::exceedances), 0 for a fixed number of replicates.
  double PValue(HeterogeneityTest test, LongInt exceedances) const {
    return TailPValue(Tail(test), Used(test), exceedances);
  }
};

// Where the observed sites came from.
struct InputIdentity {
  std::string path;          // as given
  std::string absolutePath;  // as resolved when the run started
  std::string sha256;        // of the file's bytes, in lowercase hex
};

// One row of a graph's table of possible values.
struct PossibleValue {
  SmallInt polyCount = 0;  // a, of w sites
  long double gValue = 0.0L;
  std::optional<long double> pValue;
};

// The numbers of one graph. Without G-values (a window size below the
// smallest tested), the windows carry no G or P and there are no possible
// values.
struct GraphRecord {
  SmallInt windowSize = 0;
  bool withGValues = false;
  std::vector<WindowNumbers> windows;
  std::vector<std::optional<long double>> windowPValues;  // one per window
  std::vector<PossibleValue> possibleValues;
};

// Why a run ended before its last recombination parameter finished.
struct RunStop {
  int signalNumber = 0;  // the signal that asked Halvorn to stop (SIGINT, SIGTERM, SIGHUP)
};

struct GeneResult {
  NullModel nullModel = NullModel::kClassic;   // the model the replicates were simulated under
  std::optional<DemographyRecord> demography;  // coalescent model with --demography only
  double divergenceTime = 0.0;                 // used by the simulation, 4N generations
  bool divergenceGiven = false;                // given with --divergence-time, else estimated
  RunParameters settings;
  InputIdentity input;
  std::optional<AlignmentCounts> alignment;
  ObservedData observed;
  ObservedStatistics statistics;
  std::uint32_t seed = 0;
  StreamMode streams = StreamMode::kOneStream;
  std::vector<ParameterResult> parameters;
  SmallInt graphParameter = 0;
  long double graphCriticalG = 0.0L;
  std::vector<GraphRecord> graphs;
  std::optional<RunStop> stopped;  // set only for a run stopped part-way (see above)
  // Sequential stopping: each test stopped at this many exceedances, and
  // settings.NumReps is the cap; 0 for a fixed number of replicates.
  LongInt exceedances = 0;

  const ParameterResult& Parameter(int r) const { return parameters.at(static_cast<std::size_t>(r - 1)); }
  bool Finished() const;  // every parameter has all NumReps replicates
  // The replicates behind the graph's P-values: NumReps, or with sequential
  // stopping those the graph's parameter drew.
  LongInt GraphReplicates() const;
};

// The result of a run of `settings` on `observed`: the counts of parameters
// 1..NumRecomb from `counts` and the histogram rows of `histograms`, each
// parameter's `completed` from its histogram, then the critical values.
// With `exceedances` (sequential stopping) each test's b comes from the
// counts; without, it is `completed`.
GeneResult MakeGeneResult(const RunParameters& settings, const ObservedData& observed, const ObservedStatistics& stats,
                          const TailCounts& counts, const RunResults& histograms, std::uint32_t seed,
                          StreamMode streams, LongInt exceedances = 0);

// Makes `result` the result of a run stopped by `signalNumber` once its
// first `finished` parameters (1..NumRecomb - 1) were done: keeps those,
// drops the rest and chooses the graph's parameter among those kept.
void KeepFinishedParameters(GeneResult& result, int finished, int signalNumber);

// Sets every parameter's critical bins and the graph's parameter from the
// histograms (none when no G-test could be done).
void SetCriticalValues(GeneResult& result);

// The graph's inputs as the graph and figure writers take them: the
// histograms in rows 1..NumRecomb, the graph's critical value and parameter.
void LoadGraphInputs(const GeneResult& result, RunResults& inputs);

// The numbers of the graph of window size w (1..NumVarSites), appended to result.graphs.
void AddGraph(GeneResult& result, SmallInt windowSize, const RunResults& inputs);

GraphRecord MakeGraphRecord(SmallInt windowSize, const ObservedData& observed, const ObservedStatistics& stats,
                            const RunResults& results, LongInt numReps);

}  // namespace halvorn
