// The program's single stream of uniform draws.
//
// MT19937 with its standard seeding from one 32-bit seed (or, for the
// blocks of a run with independent streams, from a std::seed_seq); a draw is one
// 32-bit output divided by 2^32, so it lies in [0, 1) and can be exactly 0.
// Draws are returned as 80-bit reals (exactly: they have 32 significant
// bits) so that every expression that uses them is evaluated in extended
// precision. The stream is seeded once and never again.
//
// Tests may also start a stream from a given MT19937 state (FromState), to
// script its outputs; the program never does.
//
// The stream counts the outputs it has given (Draws), so that a run can be
// continued later where it left off: a stream seeded the same way and
// advanced by Discard(n) gives exactly what the first gave after n outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace halvorn {

class RandomStream {
 public:
  explicit RandomStream(std::uint32_t seed) : engine_(seed) {}
  // MT19937 seeded by the standard's rule from a seed sequence.
  explicit RandomStream(std::seed_seq& words) : engine_(words) {}

  // The stream whose MT19937 state is the 624 words given, in the order the
  // seeding fills them (state[0] the oldest): its first draw twists them as
  // a freshly seeded stream's first draw does. For tests that script draws.
  static constexpr std::size_t kStateWords = 624;
  static RandomStream FromState(std::span<const std::uint32_t, kStateWords> state) {
    StateWords words{state};
    return RandomStream(words);
  }

  long double Draw() {
    ++draws_;
    return static_cast<long double>(engine_()) * kTwoToMinus32;
  }

  // The raw 32-bit output r: the same step of the stream as Draw, which
  // returns r / 2^32 (for integer arithmetic on a draw, and for tests).
  std::uint32_t Raw() {
    ++draws_;
    return static_cast<std::uint32_t>(engine_());
  }

  // The outputs given so far (Draw and Raw each give one; Discard n).
  std::uint64_t Draws() const { return draws_; }

  // Skips the next n outputs.
  void Discard(std::uint64_t n) {
    engine_.discard(n);
    draws_ += n;
  }

  // The scale of a draw: Draw() == Raw() * kTwoToMinus32.
  static constexpr long double kTwoToMinus32 = 1.0L / 4294967296.0L;

 private:
  // MT19937 exactly (the same parameters and outputs as std::mt19937), with
  // its state held in 32-bit words rather than std::mt19937's 64-bit
  // uint_fast32_t: the same stream at about a third of the cost per draw.
  using Mt19937 = std::mersenne_twister_engine<std::uint32_t, 32, kStateWords, 397, 31, 0x9908b0dfU, 11, 0xffffffffU, 7,
                                               0x9d2c5680U, 15, 0xefc60000U, 18, 1812433253U>;

  // A seed sequence that hands MT19937 the state words as they are.
  struct StateWords {
    using result_type = std::uint32_t;
    std::span<const std::uint32_t, kStateWords> words;
    template <typename Iterator>
    void generate(Iterator first, Iterator last) const {
      for (std::size_t i = 0; first != last; ++first, ++i) *first = words[i];
    }
  };
  explicit RandomStream(StateWords& words) : engine_(words) {}

  Mt19937 engine_;
  std::uint64_t draws_ = 0;
};

}  // namespace halvorn
