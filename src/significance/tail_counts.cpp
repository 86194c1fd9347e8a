#include "significance/tail_counts.h"

namespace halvorn {

int MaxGBin(long double maxG) {
  if (maxG > 100.0L) maxG = 100.0L;
  return static_cast<int>(RoundHalfEven(10.0L * maxG));
}

double TailPValue(LongInt k, LongInt b, LongInt exceedances) {
  if (exceedances > 0 && k >= exceedances) {
    return static_cast<double>(static_cast<long double>(exceedances) / static_cast<long double>(b));
  }
  return static_cast<double>(static_cast<long double>(k + 1) / static_cast<long double>(b + 1));
}

namespace {

// One test of one replicate: counted in (k, b) unless the test has stopped
// or is held. True when the test has stopped (after this replicate or before it).
bool CountTest(bool extreme, LongInt& k, LongInt& b, LongInt exceedances, bool held) {
  if (exceedances > 0 && (held || k >= exceedances)) return true;
  ++b;
  if (extreme) ++k;
  return exceedances > 0 && k >= exceedances;
}

}  // namespace

bool CountReplicate(const ReplicateOutcome& outcome, const ObservedStatistics& observed, int r, TailCounts& counts,
                    MaxGHistogram& histogramRow, LongInt exceedances, HeldTests held) {
  const auto i = static_cast<std::size_t>(r);
  const auto h = [&held](HeterogeneityTest test) { return held[TestIndex(test)]; };
  const bool maxG = CountTest(outcome.MaxGSim > kTailTolerance * observed.MaxGReal, counts.MaxGTailCount[i],
                              counts.MaxGUsed[i], exceedances, h(HeterogeneityTest::kMaxG));
  const bool avgG = CountTest(outcome.MaxAverageGSim > kTailTolerance * observed.MaxAverageGReal,
                              counts.AvgGTailCount[i], counts.AvgGUsed[i], exceedances, h(HeterogeneityTest::kAvgG));
  const bool runs = CountTest(outcome.NumRunsSim <= observed.NumRunsReal, counts.RunsTailCount[i], counts.RunsUsed[i],
                              exceedances, h(HeterogeneityTest::kRuns));
  const bool ks = CountTest(outcome.KSSim > kTailTolerance * observed.KSReal, counts.KSTailCount[i], counts.KSUsed[i],
                            exceedances, h(HeterogeneityTest::kKs));
  ++histogramRow[static_cast<std::size_t>(MaxGBin(outcome.MaxGSim))];
  // Without G-tests the G counts mean nothing and never hold the parameter back.
  return exceedances > 0 && runs && ks && (!observed.GTestsDone() || (maxG && avgG));
}

}  // namespace halvorn
