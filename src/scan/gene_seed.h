// The random seed of one gene in a scan.
//
// A gene's replicates come from one stream seeded by a 32-bit value derived
// from the scan's seed and the gene's name alone, so a gene's result depends
// neither on the order of the inputs, nor on the other genes, nor on the
// threads. The derivation: h = FNV-1a 64 of the name's bytes; the gene's seed
// is the one word std::seed_seq{scan seed, low 32 bits of h, high 32 bits of
// h} generates. `halvorn run --seed <gene seed>` on that gene draws the very
// same replicates.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvorn {

// The 64-bit FNV-1a hash of `text`'s bytes (offset basis 14695981039346656037, prime 1099511628211).
std::uint64_t Fnv1a64(std::string_view text);

std::uint32_t GeneSeed(std::uint32_t scanSeed, std::string_view geneName);

}  // namespace halvorn
