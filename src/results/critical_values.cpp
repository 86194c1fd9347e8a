/*
 * Adds up a histogram from bin 0 to find where the cumulative share passes each level, then picks
 * the parameter with the largest 95% bin.
 */
#include "results/critical_values.h"

#include <cstddef>

namespace halvorn {

CriticalBins FindCriticalBins(const MaxGHistogram& row, LongInt numReps) {
  CriticalBins bins;
  bool found95 = false;
  LongInt cumulative = 0;
  const long double n = static_cast<long double>(numReps);
  for (int b = 0; b < kHistogramBins; ++b) {
    cumulative += row[static_cast<std::size_t>(b)];
    const long double share = static_cast<long double>(cumulative) / n;
    // With 1000 replicates, a cumulative 950 does not pass and 951 does. The flag keeps later bins
    // from overwriting the first hit.
    if (!found95 && share > 0.95L) {
      bins.p95 = b;
      found95 = true;
    }
    if (share > 0.99L) {
      bins.p99 = b;
      return bins;
    }
  }
  return bins;
}

GraphParameterChoice ChooseGraphParameter(const std::vector<CriticalBins>& bins) {
  GraphParameterChoice choice;
  int largest = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    // The strict comparison keeps the earlier parameter on a tie: 95% bins 40, 55, 55 give index 2
    // and a critical G of 5.5.
    if (bins[i].p95 > largest) {
      largest = bins[i].p95;
      choice.index = static_cast<SmallInt>(i + 1);
    }
  }
  choice.criticalG = static_cast<long double>(largest) / 10.0L;
  return choice;
}

}  // namespace halvorn
