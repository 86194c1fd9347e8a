#include "significance/tail_counts.h"

namespace halvorn {

int MaxGBin(long double maxG) {
  if (maxG > 100.0L) maxG = 100.0L;
  return static_cast<int>(RoundHalfEven(10.0L * maxG));
}

void CountReplicate(const ReplicateOutcome& outcome, const ObservedStatistics& observed, int r, TailCounts& counts,
                    MaxGHistogram& histogramRow) {
  if (outcome.MaxGSim > kTailTolerance * observed.MaxGReal) ++counts.MaxGTailCount[static_cast<std::size_t>(r)];
  if (outcome.MaxAverageGSim > kTailTolerance * observed.MaxAverageGReal)
    ++counts.AvgGTailCount[static_cast<std::size_t>(r)];
  if (outcome.NumRunsSim <= observed.NumRunsReal) ++counts.RunsTailCount[static_cast<std::size_t>(r)];
  if (outcome.KSSim > kTailTolerance * observed.KSReal) ++counts.KSTailCount[static_cast<std::size_t>(r)];
  ++histogramRow[static_cast<std::size_t>(MaxGBin(outcome.MaxGSim))];
}

}  // namespace halvorn
