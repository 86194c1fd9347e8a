/*
 * Turns the table of 'P' and 'F' sites into flags, has HeterogeneityStatistics compute on them,
 * and copies the results together with the window sizes used. Prepare comes before Compute and
 * takes the range derived from the counts.
 */
#include "observed/observed_statistics.h"

#include <cstdint>
#include <vector>

#include "statistics/heterogeneity_statistics.h"

namespace halvorn {

ObservedStatistics ComputeObservedStatistics(const ObservedData& data) {
  const WindowSizeRange range = ComputeWindowSizeRange(data.NumPoly, data.NumFixed, data.NumVarSites);
  HeterogeneityStatistics statistics;
  statistics.Prepare(data.NumPoly, data.NumFixed, data.NumVarSites, range.MinWindowSize, range.MaxWindowSize);

  // One element longer than the site count because sites start at 1: "PPF" gives 0, 1, 1, 0. A
  // site the table lacks stays 0.
  std::vector<std::uint8_t> isPoly(static_cast<std::size_t>(data.NumVarSites) + 1, 0);
  for (std::size_t i = 1; i < isPoly.size() && i < data.MyRealPoly.size(); ++i) {
    isPoly[i] = data.MyRealPoly[i] == 'P' ? 1 : 0;
  }
  const HeterogeneityResult result = statistics.Compute(isPoly);

  ObservedStatistics observed;
  observed.NumRunsReal = result.NumRuns;
  observed.KSReal = result.KS;
  observed.MinWindowSize = range.MinWindowSize;
  observed.MaxWindowSize = range.MaxWindowSize;
  observed.MaxGReal = result.MaxG;
  observed.MaxAverageGReal = result.MaxAverageG;
  observed.MaxGWindowSize = result.MaxGWindowSize;
  observed.MaxAverageGWindowSize = result.MaxAverageGWindowSize;
  return observed;
}

}  // namespace halvorn
