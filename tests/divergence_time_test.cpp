#include "sim/divergence_time.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace halvorn {
namespace {

struct DivergenceCase {
  SmallInt n;
  LongInt numFixed;
  LongInt numPoly;
  long double expected;
};

class DivergenceTimeCases : public ::testing::TestWithParam<DivergenceCase> {};

TEST_P(DivergenceTimeCases, MatchesTheClosedForm) {
  const DivergenceCase& c = GetParam();
  const double estimate = EstimateDivergenceTime(c.n, c.numPoly, c.numFixed);
  // A few 64-bit roundings separate the result from the exact rational.
  EXPECT_NEAR(estimate, static_cast<double>(c.expected), 4e-16) << "n=" << c.n;
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, DivergenceTimeCases,
                         ::testing::Values(DivergenceCase{2, 1, 2, 0.0L},                  // exactly at the boundary
                                           DivergenceCase{2, 4, 10, -0.1L},                // below 0 for n = 2
                                           DivergenceCase{2, 7, 7, 0.5L},                  // NumFixed = NumPoly
                                           DivergenceCase{10, 10, 20, 1325.0L / 1008.0L},  // S1 = 5.6579..., S2 = 1.8
                                           DivergenceCase{5, 3, 12, 77.0L / 240.0L},       // S1 = 4.1666..., S2 = 1.6
                                           DivergenceCase{10, 1, 30, -431.0L / 75600.0L},  // slightly below 0
                                           DivergenceCase{4, 0, 9, -0.25L},                // no fixed difference: -1/n
                                           DivergenceCase{500, 0, 1, -1.0L / 500.0L}));

TEST(DivergenceTimeTest, SlightlyNegativeEstimateStaysNegative) {
  // The estimate itself is never clamped; only the genealogy uses max(T, 0).
  EXPECT_LT(EstimateDivergenceTime(10, 30, 1), 0.0);
  EXPECT_EQ(EstimateDivergenceTime(2, 2, 1), 0.0);
}

TEST(DivergenceTimeTest, LargeSampleFollowsTheHarmonicSums) {
  // n = 500: S1 = 2 H(499) and S2 = 2 (1 - 1/500), summed term by term.
  long double harmonic = 0.0L;
  for (int i = 1; i <= 499; ++i) {
    harmonic += 1.0L / i;
  }
  const long double s1 = 2.0L * harmonic;
  const long double s2 = 2.0L * (1.0L - 1.0L / 500.0L);
  const long double expected = (s2 + (37.0L / 11.0L) * s1) / 2.0L - 1.0L;
  // 498 stored additions may drift by a few ulps of S1.
  EXPECT_NEAR(EstimateDivergenceTime(500, 11, 37), static_cast<double>(expected), 1e-13);
}

TEST(DivergenceTimeTest, RefusesDataWithoutPolymorphisms) {
  EXPECT_THROW(EstimateDivergenceTime(10, 0, 5), std::invalid_argument);
  EXPECT_THROW(EstimateDivergenceTime(1, 3, 5), std::invalid_argument);
}

TEST_P(DivergenceTimeCases, PooledOverOneGeneOrCopiesOfItIsTheGenesEstimate) {
  const DivergenceCase& c = GetParam();
  if (c.numPoly == 0) GTEST_SKIP();
  const std::vector<GeneCounts> one{{c.n, c.numPoly, c.numFixed}};
  const std::vector<GeneCounts> three(3, GeneCounts{c.n, c.numPoly, c.numFixed});
  EXPECT_NEAR(PooledDivergenceEstimate(one), static_cast<double>(c.expected), 1e-15) << "n=" << c.n;
  EXPECT_NEAR(PooledDivergenceEstimate(three), static_cast<double>(c.expected), 1e-15) << "n=" << c.n;
  EXPECT_NEAR(PooledSimulationDivergenceTime(three), static_cast<double>(c.expected) / 2.0, 1e-15);
}

TEST(DivergenceTimeTest, PooledEstimateWeighsGenesByTheirTheta) {
  // Gene 1: n = 2 (S1 = 2, S2 = 1), P = 4, F = 6, theta = 2.
  // Gene 2: n = 5 (S1 = 25/6, S2 = 8/5), P = 25, F = 2, theta = 6.
  // Sum F = 8 = 2 (2 (T + 1) - 1) + 6 (2 (T + 1) - 8/5): 16 T = 8 - 2 - 2.4,
  // T = 0.225; the genes alone give 1 and -1/30.
  const std::vector<GeneCounts> genes{{2, 4, 6}, {5, 25, 2}};
  EXPECT_NEAR(PooledDivergenceEstimate(genes), 0.225, 1e-14);
  EXPECT_NEAR(PooledSimulationDivergenceTime(genes), 0.1125, 1e-14);
  // A gene without polymorphism adds only its fixed differences: 8 + 4 = 12
  // gives 16 T = 12 - 4.4.
  const std::vector<GeneCounts> withEmpty{{2, 4, 6}, {5, 25, 2}, {7, 0, 4}};
  EXPECT_NEAR(PooledDivergenceEstimate(withEmpty), 7.6 / 16.0, 1e-14);
}

TEST(DivergenceTimeTest, PooledEstimateRefusesWhatItCannotUse) {
  const std::vector<std::vector<GeneCounts>> refused{
      {},                         // no gene
      {{5, 0, 3}, {8, 0, 1}},     // no polymorphism anywhere
      {{1, 4, 3}},                // one sequence
      {{5, -1, 3}, {5, 10, 3}},   // a negative count
      {{5, 10, 3}, {5, 10, -2}},  // a negative count
  };
  for (const std::vector<GeneCounts>& genes : refused) {
    EXPECT_THROW(PooledDivergenceEstimate(genes), std::invalid_argument) << genes.size();
  }
}

TEST(DivergenceTimeTest, TheModelsPutTheEstimateOnTheirClocks) {
  const double estimate = EstimateDivergenceTime(10, 20, 10);
  EXPECT_EQ(SimulationDivergenceTime(NullModel::kClassic, 10, 20, 10), estimate);
  EXPECT_EQ(SimulationDivergenceTime(NullModel::kCoalescent, 10, 20, 10), estimate / 2.0);
}

}  // namespace
}  // namespace halvorn
