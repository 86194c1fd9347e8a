/*
 * Mixes a hash of the gene's name with the scan's seed; std::seed_seq's algorithm is fixed by the
 * standard, so seeds agree across platforms.
 */
#include "scan/gene_seed.h"

#include <array>
#include <random>

namespace halvorn {

std::uint64_t Fnv1a64(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<std::uint64_t>(static_cast<unsigned char>(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::uint32_t GeneSeed(std::uint32_t scanSeed, std::string_view geneName) {
  const std::uint64_t hash = Fnv1a64(geneName);
  // seed_seq keeps 32 bits of each value, hence the split hash.
  std::seed_seq words{scanSeed, static_cast<std::uint32_t>(hash & 0xffffffffULL),
                      static_cast<std::uint32_t>(hash >> 32)};
  std::array<std::uint32_t, 1> seed{};
  words.generate(seed.begin(), seed.end());
  return seed[0];
}

}  // namespace halvorn
