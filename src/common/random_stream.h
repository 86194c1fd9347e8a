// The program's single stream of uniform draws.
//
// MT19937 with its standard seeding from one 32-bit seed (or, for the
// blocks of a run with independent streams, from a std::seed_seq); a draw is one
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
  // MT19937 seeded by the standard's rule from a seed sequence.
  explicit RandomStream(std::seed_seq& words) : engine_(words) {}

  long double Draw() { return static_cast<long double>(engine_()) * kTwoToMinus32; }

  // The raw 32-bit output r: the same step of the stream as Draw, which
  // returns r / 2^32 (for integer arithmetic on a draw, and for tests).
  std::uint32_t Raw() { return static_cast<std::uint32_t>(engine_()); }

 private:
  static constexpr long double kTwoToMinus32 = 1.0L / 4294967296.0L;
  // MT19937 exactly (the same parameters and outputs as std::mt19937), with
  // its state held in 32-bit words rather than std::mt19937's 64-bit
  // uint_fast32_t: the same stream at about a third of the cost per draw.
  using Mt19937 = std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfU, 11, 0xffffffffU, 7,
                                               0x9d2c5680U, 15, 0xefc60000U, 18, 1812433253U>;
  Mt19937 engine_;
};

}  // namespace halvorn
