// A test double for the random stream: the stream of a seed with some of its
// first outputs replaced by scripted values (for instance a draw of exactly
// 0), built as a real RandomStream from a chosen MT19937 state, so that the
// engines run on it unchanged.
//
// MT19937's first output block comes from twisting the seeded state x:
// output i (i < 227) is the tempering of x[i + 397] ^ f(x[i], x[i + 1]), so
// setting x[i + 397] scripts output i without touching outputs 0..226
// elsewhere (those words enter no other output below 227). Later outputs
// differ from the seed's stream but continue deterministically.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "common/random_stream.h"

namespace halvorn::test_support {

struct ScriptedOutput {
  int position;         // 0-based index in the stream, below kScriptableOutputs
  std::uint32_t value;  // the raw output there (the draw is value / 2^32)
};

// Outputs 0..226 can be scripted.
constexpr int kScriptableOutputs = 227;

// The stream RandomStream(seed) with the outputs at the given positions
// replaced.
inline RandomStream ScriptedRandomStream(std::uint32_t seed, std::initializer_list<ScriptedOutput> script) {
  constexpr std::size_t n = RandomStream::kStateWords;
  constexpr std::size_t m = 397;
  constexpr std::uint32_t upper = 0x80000000U;
  constexpr std::uint32_t matrix = 0x9908b0dfU;
  // MT19937's standard seeding.
  std::array<std::uint32_t, n> x{};
  x[0] = seed;
  for (std::size_t i = 1; i < n; ++i) {
    x[i] = 1812433253U * (x[i - 1] ^ (x[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  auto untemper = [](std::uint32_t y) {
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000U;
    std::uint32_t z = y;
    for (int round = 0; round < 5; ++round) z = y ^ ((z << 7) & 0x9d2c5680U);
    y = z;
    for (int round = 0; round < 3; ++round) z = y ^ (z >> 11);
    return z;
  };
  for (const ScriptedOutput& out : script) {
    if (out.position < 0 || out.position >= kScriptableOutputs) {
      throw std::invalid_argument("a scripted output lies beyond the first 227");
    }
    const std::size_t i = static_cast<std::size_t>(out.position);
    const std::uint32_t y = (x[i] & upper) | (x[i + 1] & ~upper);
    const std::uint32_t mixed = (y >> 1) ^ ((y & 1U) != 0 ? matrix : 0U);
    x[i + m] = untemper(out.value) ^ mixed;
  }
  return RandomStream::FromState(x);
}

}  // namespace halvorn::test_support
