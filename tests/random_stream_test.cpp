#include "common/random_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace halvorn {
namespace {

// The stream is MT19937 with its standard seeding, whatever type holds its
// state: every output, across several regenerations of the state, equals
// the standard library's, and a draw is that output / 2^32.
TEST(RandomStreamTest, IsMt19937DrawForDraw) {
  for (const std::uint32_t seed : {0U, 1U, 5489U, 20240611U, 4294967295U}) {
    RandomStream stream(seed);
    RandomStream draws(seed);
    std::mt19937 expected(seed);
    for (int i = 0; i < 3000; ++i) {
      const std::uint32_t value = static_cast<std::uint32_t>(expected());
      ASSERT_EQ(stream.Raw(), value) << "seed " << seed << ", output " << i;
      ASSERT_EQ(draws.Draw(), static_cast<long double>(value) / 4294967296.0L) << "seed " << seed;
    }
  }
  // The value the standard gives for the 10000th output from seed 5489.
  RandomStream standard(5489);
  for (int i = 1; i < 10000; ++i) standard.Raw();
  EXPECT_EQ(standard.Raw(), 4123659995U);
}

}  // namespace
}  // namespace halvorn
