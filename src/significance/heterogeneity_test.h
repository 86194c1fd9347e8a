// The four heterogeneity tests and their one spelling in tables and
// records. Every per-test array, in the run's results and the scan's, is
// indexed by TestIndex: max G, runs, K-S, avg. G, the order of every table,
// record and report. The G tests (max G and avg. G) hold nothing when the
// data allow no G-test.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace halvorn {

enum class HeterogeneityTest { kMaxG = 0, kRuns = 1, kKs = 2, kAvgG = 3 };

inline constexpr std::size_t kTestCount = 4;
inline constexpr std::array<HeterogeneityTest, kTestCount> kTests = {HeterogeneityTest::kMaxG, HeterogeneityTest::kRuns,
                                                                     HeterogeneityTest::kKs, HeterogeneityTest::kAvgG};

constexpr std::size_t TestIndex(HeterogeneityTest test) { return static_cast<std::size_t>(test); }

constexpr bool IsGTest(HeterogeneityTest test) {
  return test == HeterogeneityTest::kMaxG || test == HeterogeneityTest::kAvgG;
}

// "max_g", "runs", "ks", "avg_g": the test's name in table columns and record keys.
constexpr std::string_view TestName(HeterogeneityTest test) {
  constexpr std::array<std::string_view, kTestCount> kNames = {"max_g", "runs", "ks", "avg_g"};
  return kNames.at(TestIndex(test));
}
constexpr std::string_view TestName(std::size_t index) { return TestName(kTests.at(index)); }

}  // namespace halvorn
