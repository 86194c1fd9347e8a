// The heterogeneity statistics at the 2000-site limit: the observed data
// analysed once (window tables filled, then one table computed), and the
// steady state of a run, one replicate table after another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {
namespace {

std::vector<std::uint8_t> RandomFlags(LongInt numPoly, LongInt numFixed, std::mt19937& random) {
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(numPoly + numFixed) + 1, 0);
  std::fill(flags.begin() + 1, flags.begin() + 1 + numPoly, 1);
  std::shuffle(flags.begin() + 1, flags.end(), random);
  return flags;
}

// Windows tested for one table: every window of every size in the range.
double WindowsPerTable(const WindowSizeRange& range, LongInt numVarSites) {
  double windows = 0;
  for (LongInt w = range.MinWindowSize; w <= range.MaxWindowSize; ++w) windows += numVarSites + 1 - w;
  return windows;
}

// Arguments: polymorphisms, fixed differences.
void BM_AnalyseObservedData(benchmark::State& state) {
  const auto numPoly = static_cast<LongInt>(state.range(0));
  const auto numFixed = static_cast<LongInt>(state.range(1));
  std::mt19937 random(1);
  const std::vector<std::uint8_t> flags = RandomFlags(numPoly, numFixed, random);
  ObservedData data;
  data.GeneName = "bench";
  data.NumVarSites = numPoly + numFixed;
  data.NumPoly = numPoly;
  data.NumFixed = numFixed;
  data.MySiteNumber.resize(flags.size());
  data.MyRealPoly.resize(flags.size());
  for (std::size_t i = 1; i < flags.size(); ++i) {
    data.MySiteNumber[i] = static_cast<LongInt>(i);
    data.MyRealPoly[i] = flags[i] != 0 ? 'P' : 'F';
  }
  for (auto _ : state) benchmark::DoNotOptimize(ComputeObservedStatistics(data));
}
BENCHMARK(BM_AnalyseObservedData)->Args({1000, 1000})->Args({200, 1800})->Unit(benchmark::kMillisecond);

void BM_PrepareRun(benchmark::State& state) {
  const auto numPoly = static_cast<LongInt>(state.range(0));
  const auto numFixed = static_cast<LongInt>(state.range(1));
  const WindowSizeRange range = ComputeWindowSizeRange(numPoly, numFixed, numPoly + numFixed);
  HeterogeneityStatistics statistics;
  for (auto _ : state) {
    statistics.Prepare(numPoly, numFixed, numPoly + numFixed, range.MinWindowSize, range.MaxWindowSize);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrepareRun)->Args({1000, 1000})->Args({200, 1800})->Unit(benchmark::kMillisecond);

// One replicate after another; "time_per_window" is the figure to push down.
void BM_ReplicateTable(benchmark::State& state) {
  const auto numPoly = static_cast<LongInt>(state.range(0));
  const auto numFixed = static_cast<LongInt>(state.range(1));
  const LongInt numVarSites = numPoly + numFixed;
  const WindowSizeRange range = ComputeWindowSizeRange(numPoly, numFixed, numVarSites);
  HeterogeneityStatistics statistics;
  statistics.Prepare(numPoly, numFixed, numVarSites, range.MinWindowSize, range.MaxWindowSize);
  std::mt19937 random(2);
  std::vector<std::vector<std::uint8_t>> tables;
  for (int i = 0; i < 8; ++i) tables.push_back(RandomFlags(numPoly, numFixed, random));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(statistics.Compute(tables[next]));
    next = (next + 1) % tables.size();
  }
  const double windows = WindowsPerTable(range, numVarSites) * static_cast<double>(state.iterations());
  // CPU seconds per window, shown with its SI prefix (n for nanoseconds).
  state.counters["time_per_window"] =
      benchmark::Counter(windows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplicateTable)->Args({1000, 1000})->Args({200, 1800})->Args({20, 60})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvorn
