// The program's single stream of uniform draws.
//
// MT19937 with its standard seeding from one 32-bit seed; a draw is one
// 32-bit output divided by 2^32, so it lies in [0, 1) and can be exactly 0.
// Draws are returned as 80-bit reals (exactly: they have 32 significant
// bits) so that every expression that uses them is evaluated in extended
// precision. The stream is seeded once and never again.
#pragma once

#include <cstdint>
#include <random>

namespace halvorn {

class RandomStream {
 public:
  explicit RandomStream(std::uint32_t seed) : engine_(seed) {}

  long double Draw() { return static_cast<long double>(engine_()) * kTwoToMinus32; }

  // The raw 32-bit output, for tests that compare streams.
  std::uint32_t Raw() { return static_cast<std::uint32_t>(engine_()); }

 private:
  static constexpr long double kTwoToMinus32 = 1.0L / 4294967296.0L;
  std::mt19937 engine_;
};

}  // namespace halvorn
