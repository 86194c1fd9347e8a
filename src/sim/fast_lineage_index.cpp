/*
 * Keeps three views of the present numbers in step: a bit set per sign, the count with lowest and
 * highest magnitude per sign, and the links in a Fenwick tree over all slots. Add and Remove
 * update all three, passing link changes through SetLinks into FenwickAdd. Reset has to run before
 * other use, since it sizes the tables through Grow; FirstReaching then answers draws by
 * descending the tree.
 */
#include "sim/fast_lineage_index.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace halvorn {

namespace {

constexpr LongInt kMinimumCapacity = 63;

// Capacity for `words` 64-bit words per sign: every bit names a magnitude.
LongInt CapacityOfWords(std::size_t words) { return static_cast<LongInt>(words * 64 - 1); }

}  // namespace

void FastLineageIndex::Reset(LongInt capacity) {
  // The test for 0 makes the first call allocate even when the requested capacity is 0.
  if (capacity > capacity_ || capacity_ == 0) {
    Grow(std::max(capacity, kMinimumCapacity));
  }
  // Remove what the last replicate left, restoring an all-zero tree.
  for (int sign = 0; sign < 2; ++sign) {
    std::vector<std::uint64_t>& bits = bits_[sign];
    for (std::size_t w = 0; w < bits.size(); ++w) {
      // Remove clears the bit just found, so each pass shortens the word and the loop ends. The
      // cost follows the numbers present, not the capacity.
      while (bits[w] != 0) {
        const std::uint64_t m = w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits[w]));
        const LongInt number = sign == 1 ? static_cast<LongInt>(m) : -static_cast<LongInt>(m);
        Remove(number);
      }
    }
    lowestFreeWord_[sign] = 0;
  }
}

void FastLineageIndex::Grow(LongInt needed) {
  // Doubling from the current word count: needing 200 with capacity 63 goes from 1 word to 2 (127)
  // to 4, so the new capacity is 255.
  std::size_t words = bits_[1].empty() ? 1 : bits_[1].size();
  while (CapacityOfWords(words) < needed) words *= 2;
  const LongInt newCapacity = CapacityOfWords(words);
  if (newCapacity == capacity_) return;

  std::vector<std::int64_t> newLinks(static_cast<std::size_t>(2 * newCapacity + 1), 0);
  // Number 0 sits in the middle slot, so growth shifts every slot: -5 moves from slot 58 at
  // capacity 63 to slot 122 at capacity 127. Slot() reads capacity_, which therefore changes only
  // after this copy. The guard keeps the first call from reading an empty table.
  for (LongInt number = -capacity_; capacity_ > 0 && number <= capacity_; ++number) {
    newLinks[static_cast<std::size_t>(number + newCapacity)] = links_[Slot(number)];
  }
  links_.swap(newLinks);
  capacity_ = newCapacity;
  bits_[0].resize(words, 0);
  bits_[1].resize(words, 0);
  RebuildFenwick();
}

void FastLineageIndex::RebuildFenwick() {
  const std::size_t size = links_.size();
  fenwick_.assign(size + 1, 0);
  // Linear build: by the time p is reached its children have added their sums, so it is complete
  // and can be passed on. For p = 6 the lowest set bit is 2 and the parent is 8.
  for (std::size_t p = 1; p <= size; ++p) {
    fenwick_[p] += links_[p - 1];
    const std::size_t parent = p + (p & (~p + 1));
    if (parent <= size) fenwick_[parent] += fenwick_[p];
  }
  fenwickTopStep_ = std::bit_floor(size);
}

// The position is 1-based; 0 has no lowest set bit and would never advance.
void FastLineageIndex::FenwickAdd(std::size_t position, std::int64_t delta) {
  if (delta == 0) return;
  const std::size_t size = fenwick_.size() - 1;
  for (; position <= size; position += position & (~position + 1)) fenwick_[position] += delta;
}

// The number must be absent and not 0: the count rises unconditionally.
void FastLineageIndex::Add(LongInt number, std::int64_t links) {
  const std::uint64_t m = Magnitude(number);
  if (m > static_cast<std::uint64_t>(capacity_)) Grow(static_cast<LongInt>(m));
  const int sign = number > 0 ? 1 : 0;
  std::vector<std::uint64_t>& bits = bits_[sign];
  bits[m >> 6] |= std::uint64_t{1} << (m & 63);
  if (count_[sign] == 0) {
    minMag_[sign] = m;
    maxMag_[sign] = m;
  } else {
    minMag_[sign] = std::min(minMag_[sign], m);
    maxMag_[sign] = std::max(maxMag_[sign], m);
  }
  ++count_[sign];
  SetLinks(number, links);
}

void FastLineageIndex::Remove(LongInt number) {
  SetLinks(number, 0);
  const std::uint64_t m = Magnitude(number);
  const int sign = number > 0 ? 1 : 0;
  bits_[sign][m >> 6] &= ~(std::uint64_t{1} << (m & 63));
  --count_[sign];
  // The freed magnitude may lie below the hint, and LowestFree never looks below it.
  lowestFreeWord_[sign] = std::min(lowestFreeWord_[sign], static_cast<std::size_t>(m >> 6));
  // With no bit left the scans would have nothing to stop at. The old extremes stay behind, and
  // Add overwrites them when the count is 0.
  if (count_[sign] == 0) return;
  if (m == minMag_[sign]) minMag_[sign] = ScanUp(sign, m);
  if (m == maxMag_[sign]) maxMag_[sign] = ScanDown(sign, m);
}

std::uint64_t FastLineageIndex::ScanUp(int sign, std::uint64_t from) const {
  const std::vector<std::uint64_t>& bits = bits_[sign];
  std::size_t w = from >> 6;
  // Drops the magnitudes below `from`: for 70, bits 0 to 5 of word 1. The caller guarantees a
  // present magnitude further up, which ends the loop.
  std::uint64_t word = bits[w] & (~std::uint64_t{0} << (from & 63));
  while (word == 0) word = bits[++w];
  return w * 64 + static_cast<std::uint64_t>(std::countr_zero(word));
}

std::uint64_t FastLineageIndex::ScanDown(int sign, std::uint64_t from) const {
  const std::vector<std::uint64_t>& bits = bits_[sign];
  std::size_t w = from >> 6;
  const unsigned shift = static_cast<unsigned>(63 - (from & 63));
  std::uint64_t word = bits[w] & (~std::uint64_t{0} >> shift);
  while (word == 0) word = bits[--w];
  return w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(word));
}

std::uint64_t FastLineageIndex::LowestFree(int sign) const {
  const std::vector<std::uint64_t>& bits = bits_[sign];
  std::size_t w = lowestFreeWord_[sign];
  for (; w < bits.size(); ++w) {
    // Magnitude 0 is never a lineage number: count it as taken.
    const std::uint64_t taken = w == 0 ? (bits[0] | 1U) : bits[w];
    if (taken != ~std::uint64_t{0}) {
      lowestFreeWord_[sign] = w;
      // The run of ones from bit 0 ends at the first free magnitude: taken bits 1011 in word 0
      // give 2.
      return w * 64 + static_cast<std::uint64_t>(std::countr_one(taken));
    }
  }
  lowestFreeWord_[sign] = w;
  return w * 64;  // beyond the capacity: Add grows it
}

LongInt FastLineageIndex::FirstReaching(double x) const {
  if (!(x > 0.0)) {
    return count_[0] > 0 ? -static_cast<LongInt>(maxMag_[0]) : static_cast<LongInt>(minMag_[1]);
  }
  // The running sums are integers: x <= sum exactly when ceil(x) <= sum.
  const std::size_t size = fenwick_.size() - 1;
  // Descends from the largest step, skipping a block only while its sum stays below what remains.
  // With capacity 63, 3 links at -1, 4 at 2 and x = 3.5, remaining starts at 4; the block of 64
  // takes off 3, later the single position 65 adds 0, and 65 - 63 gives number 2. The strict
  // comparison also passes over slots without links.
  std::size_t position = 0;
  std::int64_t remaining = static_cast<std::int64_t>(std::ceil(x));
  for (std::size_t step = fenwickTopStep_; step != 0; step >>= 1) {
    const std::size_t next = position + step;
    if (next <= size && fenwick_[next] < remaining) {
      position = next;
      remaining -= fenwick_[next];
    }
  }
  // position + 1 is the 1-based tree position of the slot found.
  return static_cast<LongInt>(static_cast<std::int64_t>(position) - capacity_);
}

}  // namespace halvorn
