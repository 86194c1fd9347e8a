// The critical values of the largest window G, taken from the histograms of
// a run: per recombination parameter the bins below which 95% and 99% of its
// replicates fall, and the parameter the graph's P-values are taken against.
//
// A bin b stands for a G of b / 10. A critical bin is the first bin at which
// the cumulative share of the replicates is strictly above the level. The
// graph's parameter is the lowest-numbered one with the largest 95% bin; when
// every 95% bin is 0 there is none (0), and the graph has no P-values.
#pragma once

#include <vector>

#include "common/numeric_types.h"
#include "significance/run_results.h"

namespace halvorn {

// The 95% and 99% critical bins of one histogram row over numReps replicates.
struct CriticalBins {
  int p95 = 0;
  int p99 = 0;
};

CriticalBins FindCriticalBins(const MaxGHistogram& row, LongInt numReps);

// The parameter the graph uses and its 95% critical value in G units.
struct GraphParameterChoice {
  SmallInt index = 0;  // 1..bins.size(), 0 for none
  long double criticalG = 0.0L;
};

// bins[r - 1] belongs to parameter r.
GraphParameterChoice ChooseGraphParameter(const std::vector<CriticalBins>& bins);

}  // namespace halvorn
