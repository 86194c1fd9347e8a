// Shard K of N: the part of a run or a scan that one job does (--shard K/N).
// Invariant: 1 <= k <= n. It takes the items i (counted from 0) with
// i mod n == k - 1: a scan's genes in input order, a run's blocks of
// replicates numbered across its parameters. n may exceed the number of
// items, so a shard may take none; the shards of one n take every item
// exactly once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvorn {

struct Shard {
  std::uint64_t k = 1;
  std::uint64_t n = 1;

  bool Takes(std::uint64_t item) const { return item % n == k - 1; }
  // How many of the items 0..items - 1 it takes.
  std::uint64_t CountOf(std::uint64_t items) const { return items < k ? 0 : (items - k) / n + 1; }
  // "K/N", as --shard takes it and messages name it.
  std::string Name() const { return std::to_string(k) + "/" + std::to_string(n); }
  bool operator==(const Shard&) const = default;
};

// One shard file as a merge sees it: its path, which shard it is, and what
// sets it apart from the first file given ("" when they belong to the same
// run or scan).
struct ShardFileEntry {
  std::string path;
  Shard shard;
  std::string difference;
};

// Checks that the files are one whole set of shards of one `kind` ("run" or
// "scan"): none of another, each shard once, none missing. Throws
// UsageError naming the first fault and what to do.
void CheckShardSet(const std::vector<ShardFileEntry>& files, const std::string& kind);

// "K/N" with 1 <= K <= N (each at most nine digits); throws UsageError
// naming --shard.
Shard ParseShard(const std::string& text);

}  // namespace halvorn
