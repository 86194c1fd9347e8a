// The counts of one run: per recombination parameter r (1..20), how many
// replicates were at least as extreme as the data in each of the four tests.
//
// A replicate counts for a real statistic when it is strictly above the
// observed value times 0.999999 (formed in extended precision), and for the
// runs when it has at most as many runs as the data. Every replicate also
// adds exactly one to its parameter's histogram of the largest G, capped at
// 100 and filed in the bin nearest to ten times it, so the bins of a row add
// up to the number of replicates counted.
#pragma once

#include <array>
#include <cstddef>

#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"

namespace halvorn {

// The four statistics of one replicate.
struct ReplicateOutcome {
  long double MaxGSim = 0.0L;
  long double MaxAverageGSim = 0.0L;
  LongInt NumRunsSim = 0;
  long double KSSim = 0.0L;
};

struct TailCounts {
  std::array<LongInt, kMaxRecomb + 1> MaxGTailCount{};
  std::array<LongInt, kMaxRecomb + 1> RunsTailCount{};
  std::array<LongInt, kMaxRecomb + 1> KSTailCount{};
  std::array<LongInt, kMaxRecomb + 1> AvgGTailCount{};

  void Reset(int r) {
    const auto i = static_cast<std::size_t>(r);
    MaxGTailCount[i] = RunsTailCount[i] = KSTailCount[i] = AvgGTailCount[i] = 0;
  }
};

inline constexpr long double kTailTolerance = 0.999999L;

// The histogram bin of a replicate's largest G: capped at 100, then ten
// times the value rounded half to even.
int MaxGBin(long double maxG);

// Tests one replicate of parameter r against the data and files it.
void CountReplicate(const ReplicateOutcome& outcome, const ObservedStatistics& observed, int r, TailCounts& counts,
                    MaxGHistogram& histogramRow);

}  // namespace halvorn
