#include "sim/divergence_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
}  // namespace halvorn
