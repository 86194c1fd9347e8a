#include "statistics/g_statistic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvorn {
namespace {

// f * ln f evaluated at run time (ln f first, then the product), the value
// every FLNF must return.
long double DirectFlnf(long f) {
  volatile long double x = static_cast<long double>(f);
  return std::log(x) * x;
}

TEST(GreaterLesserIntegerTest, PickTheLargerAndTheSmaller) {
  EXPECT_EQ(GreaterInteger(3, 5), 5);
  EXPECT_EQ(GreaterInteger(5, 3), 5);
  EXPECT_EQ(GreaterInteger(-4, -9), -4);
  EXPECT_EQ(GreaterInteger(7, 7), 7);
  EXPECT_EQ(LesserInteger(3, 5), 3);
  EXPECT_EQ(LesserInteger(5, 3), 3);
  EXPECT_EQ(LesserInteger(-4, -9), -9);
  EXPECT_EQ(LesserInteger(7, 7), 7);
}

TEST(FlnfTest, ZeroUpToOneAndTheDirectValueAbove) {
  for (long f : {-32768L, -5L, -1L, 0L, 1L}) EXPECT_EQ(FLNF(f), 0.0L) << f;
  // Every value, filled once or not, is bit-identical to the direct formula.
  for (long f = 2; f <= 5000; ++f) ASSERT_EQ(FLNF(f), DirectFlnf(f)) << f;
  EXPECT_EQ(FLNF(32767), DirectFlnf(32767));
}

TEST(WindowGTest, SumsTheTermsInTheirOrderAndDoubles) {
  // 15 sites, 7 polymorphisms: a window of the 8 fixed differences.
  long double g = FLNF(0);
  g += FLNF(8);
  g += FLNF(7);
  g += FLNF(0);
  g += FLNF(15);
  g -= FLNF(8);
  g -= FLNF(7);
  g -= FLNF(7);
  g -= FLNF(8);
  EXPECT_EQ(WindowG(0, 8, 7, 8), 2.0L * g);
  const long double exact = 2.0L * (15.0L * std::log(15.0L) - 7.0L * std::log(7.0L) - 8.0L * std::log(8.0L));
  EXPECT_LE(std::fabs(WindowG(0, 8, 7, 8) - exact), 1e-15L);
  // A window in proportion to the whole table carries no evidence.
  EXPECT_LE(std::fabs(WindowG(2, 4, 5, 5)), 1e-15L);
  EXPECT_LE(std::fabs(WindowG(3, 6, 5, 5)), 1e-15L);
  // Cells that come out negative contribute 0 instead of failing.
  EXPECT_TRUE(std::isfinite(WindowG(5, 3, 2, 0)));
}

}  // namespace
}  // namespace halvorn
