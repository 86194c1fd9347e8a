// What the latest run leaves for the graph: the histograms of the largest
// window G per recombination parameter and the critical values taken from
// them.
//
// MaxGCountArray row r (1..20) has 1001 bins (0..1000); bin b counts the
// replicates of parameter r whose largest G, capped at 100, rounds to b/10.
// After a run the bins of rows 1..NumRecomb each add up to NumReps.
// MaxGRecombIndex is 0 (names no row) when no critical value was set;
// otherwise it is the lowest parameter index whose 95% critical value is
// MaxGCritOverall (in G units).
#pragma once

#include <array>

#include "common/numeric_types.h"
#include "common/run_parameters.h"

namespace halvorn {

inline constexpr int kHistogramBins = 1001;

using MaxGHistogram = std::array<LongInt, kHistogramBins>;

struct RunResults {
  std::array<MaxGHistogram, kMaxRecomb + 1> MaxGCountArray{};
  long double MaxGCritOverall = 0.0L;
  SmallInt MaxGRecombIndex = 0;
};

}  // namespace halvorn
