// Which lineage numbers are present, and the links of each, for the fast
// engine.
//
// Numbers run from -Capacity() to Capacity(), 0 excluded. A number is present
// while its lineage owns material; every present number carries its links
// (span end - span start - 1, never negative) in a Fenwick tree ordered by
// number, so that "the first number, walking upward, whose running sum of
// links reaches x" is found in O(log) steps. Absent numbers carry 0 links.
// The lowest free positive number, the first free negative number going
// down, and the lowest and highest present number of either sign are
// answered from per-sign bit sets. The capacity grows when a number beyond
// it is handed out; it never shrinks, so steady-state replicates allocate
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

class FastLineageIndex {
 public:
  // Makes every number absent; keeps at least `capacity` numbers per sign.
  void Reset(LongInt capacity);

  LongInt Capacity() const { return capacity_; }

  bool IsPresent(LongInt number) const {
    const std::uint64_t m = Magnitude(number);
    const std::vector<std::uint64_t>& bits = Bits(number);
    const std::uint64_t word = m >> 6;
    return word < bits.size() && ((bits[word] >> (m & 63)) & 1U) != 0;
  }

  // Present numbers of each sign.
  LongInt CountPositive() const { return count_[1]; }
  LongInt CountNegative() const { return count_[0]; }

  // Makes `number` present with `links` links; grows the capacity if needed.
  void Add(LongInt number, std::int64_t links);
  void Remove(LongInt number);
  void SetLinks(LongInt number, std::int64_t links) {
    const std::int64_t old = links_[Slot(number)];
    links_[Slot(number)] = links;
    FenwickAdd(Slot(number) + 1, links - old);
  }
  std::int64_t Links(LongInt number) const { return links_[Slot(number)]; }

  // The lowest positive number that is not present.
  LongInt LowestFreePositive() const { return static_cast<LongInt>(LowestFree(1)); }
  // The first negative number, going down from -1, that is not present.
  LongInt HighestFreeNegative() const { return -static_cast<LongInt>(LowestFree(0)); }

  // Lowest and highest present number of one sign; valid only when that sign
  // has a present number.
  LongInt LowestPositive() const { return static_cast<LongInt>(minMag_[1]); }
  LongInt HighestPositive() const { return static_cast<LongInt>(maxMag_[1]); }
  LongInt LowestNegative() const { return -static_cast<LongInt>(maxMag_[0]); }
  LongInt HighestNegative() const { return -static_cast<LongInt>(minMag_[0]); }

  // The first present number, walking upward from the lowest, at which x <=
  // the running sum of links (0 <= x <= the sum of all links): with x = 0 the
  // lowest present number, whatever its links.
  LongInt FirstReaching(double x) const;

  // Checks that the Fenwick tree holds the running sums of the links, that
  // absent numbers (and 0) carry 0 links and present ones no negative
  // count, that the counts and the lowest and highest magnitudes agree with
  // the bit sets and that every word below a free-number hint is full;
  // throws std::logic_error naming the first broken one (tests only).
  void Verify() const;

 private:
  static std::uint64_t Magnitude(LongInt number) {
    return static_cast<std::uint64_t>(number < 0 ? -static_cast<std::int64_t>(number) : number);
  }
  const std::vector<std::uint64_t>& Bits(LongInt number) const { return bits_[number > 0 ? 1 : 0]; }
  std::size_t Slot(LongInt number) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(number) + capacity_);
  }

  std::uint64_t LowestFree(int sign) const;
  void Grow(LongInt needed);
  void RebuildFenwick();
  void FenwickAdd(std::size_t position, std::int64_t delta);
  std::uint64_t ScanUp(int sign, std::uint64_t from) const;
  std::uint64_t ScanDown(int sign, std::uint64_t from) const;

  LongInt capacity_ = 0;
  // bits_[0]: magnitudes of present negative numbers; bits_[1]: positive.
  std::vector<std::uint64_t> bits_[2];
  LongInt count_[2] = {0, 0};
  std::uint64_t minMag_[2] = {0, 0};
  std::uint64_t maxMag_[2] = {0, 0};
  // Every word below this one is full (a hint for LowestFree).
  mutable std::size_t lowestFreeWord_[2] = {0, 0};
  // Links per number at slot number + capacity_ (slot capacity_ is number 0).
  std::vector<std::int64_t> links_;
  // Fenwick tree over slots, 1-based: position slot + 1.
  std::vector<std::int64_t> fenwick_;
  std::size_t fenwickTopStep_ = 1;
};

}  // namespace halvorn
