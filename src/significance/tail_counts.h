// The counts of one run: per recombination parameter r (1..20), how many
// replicates were at least as extreme as the data in each of the four tests
// (k), and how many replicates each test used (b).
//
// With a fixed number of replicates every test uses every replicate of its
// parameter. With sequential stopping at H exceedances (Besag and Clifford,
// Biometrika 1991) a test stops at the replicate L at which its k reaches H:
// it then counts nothing more, and its b stays L. The parameter is decided
// once every test that can be done on the data has stopped.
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
#include "observed/observed_statistics.h"
#include "significance/heterogeneity_test.h"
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
  // b: the replicates each test used (all of its parameter's unless it stopped).
  std::array<LongInt, kMaxRecomb + 1> MaxGUsed{};
  std::array<LongInt, kMaxRecomb + 1> RunsUsed{};
  std::array<LongInt, kMaxRecomb + 1> KSUsed{};
  std::array<LongInt, kMaxRecomb + 1> AvgGUsed{};

  // k and b of `test` for parameter r, by the tests' one order.
  LongInt& Tail(HeterogeneityTest test, int r) { return Row(*this, test, false)[static_cast<std::size_t>(r)]; }
  LongInt Tail(HeterogeneityTest test, int r) const { return Row(*this, test, false)[static_cast<std::size_t>(r)]; }
  LongInt& Used(HeterogeneityTest test, int r) { return Row(*this, test, true)[static_cast<std::size_t>(r)]; }
  LongInt Used(HeterogeneityTest test, int r) const { return Row(*this, test, true)[static_cast<std::size_t>(r)]; }

  void Reset(int r) {
    const auto i = static_cast<std::size_t>(r);
    MaxGTailCount[i] = RunsTailCount[i] = KSTailCount[i] = AvgGTailCount[i] = 0;
    MaxGUsed[i] = RunsUsed[i] = KSUsed[i] = AvgGUsed[i] = 0;
  }

 private:
  template <class Counts>
  static auto Row(Counts& counts, HeterogeneityTest test, bool used) -> decltype((counts.MaxGUsed)) {
    switch (test) {
      case HeterogeneityTest::kMaxG:
        return used ? counts.MaxGUsed : counts.MaxGTailCount;
      case HeterogeneityTest::kRuns:
        return used ? counts.RunsUsed : counts.RunsTailCount;
      case HeterogeneityTest::kKs:
        return used ? counts.KSUsed : counts.KSTailCount;
      case HeterogeneityTest::kAvgG:
        break;
    }
    return used ? counts.AvgGUsed : counts.AvgGTailCount;
  }
};

// The P-value of a test with k replicates at least as extreme as the data
// among the b it used. Without sequential stopping (exceedances 0), and for
// a test that ran to the cap short of H, it is (k + 1) / (b + 1); a test that
// stopped at its H-th exceedance (k == H, exceedances H) has H / b.
double TailPValue(LongInt k, LongInt b, LongInt exceedances = 0);

inline constexpr long double kTailTolerance = 0.999999L;

// The histogram bin of a replicate's largest G: capped at 100, then ten
// times the value rounded half to even.
int MaxGBin(long double maxG);

// Tests held back from counting, by TestIndex: with FDR-aware stopping a
// test decided for Benjamini-Hochberg stops as if it had reached H.
using HeldTests = std::array<bool, kTestCount>;

// Tests one replicate of parameter r against the data and files it in the
// tests that have not stopped (every test when `exceedances` is 0). Returns
// true when, with exceedances H > 0, every test the data allow has now
// reached H or is held: the parameter needs no more replicates.
bool CountReplicate(const ReplicateOutcome& outcome, const ObservedStatistics& observed, int r, TailCounts& counts,
                    MaxGHistogram& histogramRow, LongInt exceedances = 0, HeldTests held = {});

}  // namespace halvorn
