// The random streams of the independent-streams mode.
//
// The replicates of parameter r (1..20) are cut into blocks of
// kStreamBlockSize in replicate order: block b (0, 1, ...) holds replicates
// b * kStreamBlockSize + 1 to (b + 1) * kStreamBlockSize of that parameter
// (the last block may be shorter). Block b of parameter r draws from its own
// MT19937, seeded by the standard's seed sequence over three 32-bit words:
//
//   std::seed_seq{seed, r, b}   ->   MT19937 (624 state words)
//
// The rule is the C++ standard's, so any conforming library gives the same
// streams; a block's stream depends on the seed, r and b only, so a run's
// counts depend on the seed alone, whichever thread runs which block. The
// block size is part of the rule: changing it changes every result.
#pragma once

#include <cstdint>
#include <random>

#include "common/numeric_types.h"
#include "common/random_stream.h"

namespace halvorn {

inline constexpr LongInt kStreamBlockSize = 25;

// The number of blocks of one parameter of numReps replicates.
inline LongInt BlocksPerParameter(LongInt numReps) { return (numReps + kStreamBlockSize - 1) / kStreamBlockSize; }

// Blocks are also numbered across the parameters: block b of parameter r
// is run-wide block (r - 1) * BlocksPerParameter(numReps) + b, the items a
// run's Shard (common/shard.h) takes.

// With sequential stopping and the one stream: the stream parameter r's
// replicates are drawn from in order, MT19937 seeded by std::seed_seq{seed, r}.
inline RandomStream ParameterStream(std::uint32_t seed, int r) {
  std::seed_seq words{seed, static_cast<std::uint32_t>(r)};
  return RandomStream(words);
}

// The stream of block `block` of parameter r.
inline RandomStream BlockStream(std::uint32_t seed, int r, LongInt block) {
  std::seed_seq words{seed, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(block)};
  return RandomStream(words);
}

}  // namespace halvorn
