// The invariant checks of the fast engine and its parts, for tests: each
// walks a whole structure, allocates, and throws std::logic_error naming the
// first invariant it finds broken. Nothing in a replicate calls them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "sim/fast_engine.h"
#include "sim/fast_lineage_index.h"
#include "sim/fast_running_totals.h"
#include "sim/fast_segment_pool.h"
#include "sim/fast_site_records.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

namespace {

// Builds the message of a broken invariant from its parts and throws it.
template <typename... Parts>
[[noreturn]] void Broken(const char* structure, const Parts&... parts) {
  std::ostringstream text;
  // Seventeen significant digits tell any two different doubles apart, so a message about two
  // unequal totals does not print them as the same number.
  text.precision(17);
  text << structure << ": ";
  (text << ... << parts);
  throw std::logic_error(text.str());
}

}  // namespace

// Checks the tables' sizes first, because the later loops index by them, then each sign's bit set
// against the stored count, extremes and hint, then the links number by number. The Fenwick tree
// comes last: it is rebuilt from the links and compared entry by entry.
void FastLineageIndex::Verify() const {
  const char* self = "lineage index";
  // One link slot per number from -capacity to capacity, 0 included, and one more tree entry
  // because the tree counts from 1: capacity 127 needs 255 links and 256 entries. The sum is
  // widened to 64 bits before doubling so that it cannot overflow.
  if (links_.size() != static_cast<std::size_t>(2 * std::int64_t{capacity_} + 1) ||
      fenwick_.size() != links_.size() + 1) {
    Broken(self, "tables of ", links_.size(), " links and ", fenwick_.size(), " tree entries for capacity ", capacity_);
  }
  for (int sign = 0; sign < 2; ++sign) {
    const std::vector<std::uint64_t>& bits = bits_[sign];
    // A magnitude is its own bit position, so whole words fix the capacity at one below a multiple
    // of 64: two words hold bits 0..127, capacity 127.
    if (static_cast<std::int64_t>(bits.size()) * 64 - 1 != capacity_) {
      Broken(self, bits.size(), " words of bits for capacity ", capacity_);
    }
    if ((bits[0] & 1U) != 0) Broken(self, "number 0 is marked present");
    LongInt count = 0;
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
    for (std::size_t w = 0; w < bits.size(); ++w) {
      if (bits[w] == 0) continue;
      // Words are visited in ascending order, so the first one with a bit set gives the lowest
      // magnitude and the last one the highest. With bits 3 and 5 set in word 1, the lowest is 64
      // + 3 = 67 and the highest 64 + 63 - 58 = 69.
      if (count == 0) lowest = w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits[w]));
      highest = w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(bits[w]));
      count += static_cast<LongInt>(std::popcount(bits[w]));
    }
    const char* side = sign == 1 ? "positive" : "negative";
    if (count != count_[sign]) Broken(self, count_[sign], " ", side, " numbers counted but ", count, " present");
    // The stored extremes are compared only when the side has a number present; for an empty side
    // they may hold anything.
    if (count > 0 && (lowest != minMag_[sign] || highest != maxMag_[sign])) {
      Broken(self, "the ", side, " magnitudes run from ", lowest, " to ", highest, " but the index holds ",
             minMag_[sign], " to ", maxMag_[sign]);
    }
    // The hint is a lower bound: all words before it must be full, but the word it names may be
    // full too. Bit 0 of word 0 is counted as taken, since 0 is no lineage's number and its bit
    // stays clear.
    for (std::size_t w = 0; w < lowestFreeWord_[sign] && w < bits.size(); ++w) {
      const std::uint64_t taken = w == 0 ? (bits[0] | 1U) : bits[w];
      if (taken != ~std::uint64_t{0}) {
        Broken(self, "the ", side, " free-number hint skips word ", w, ", which has a free number");
      }
    }
  }
  for (LongInt number = -capacity_; number <= capacity_; ++number) {
    const std::int64_t links = links_[Slot(number)];
    const bool present = number != 0 && IsPresent(number);
    // An absent number must hold 0 links, because the tree sums over present and absent slots
    // alike and a leftover would shift the totals. A present lineage may also hold 0, when its
    // span is a single site.
    if (!present && links != 0) Broken(self, "absent number ", number, " carries ", links, " links");
    if (present && links < 0) Broken(self, "number ", number, " carries ", links, " links");
  }
  // The tree that the links give, built afresh.
  const std::size_t size = links_.size();
  // Linear-time build: p & (~p + 1) is the lowest set bit of p, and adding it gives the entry that
  // next includes p's range. Entry 6 covers slots 5..6 and is passed on to entry 8. A parent lies
  // above its children, so an entry is complete by the time it is passed on.
  std::vector<std::int64_t> tree(size + 1, 0);
  for (std::size_t p = 1; p <= size; ++p) {
    tree[p] += links_[p - 1];
    const std::size_t parent = p + (p & (~p + 1));
    if (parent <= size) tree[parent] += tree[p];
  }
  for (std::size_t p = 1; p <= size; ++p) {
    if (tree[p] != fenwick_[p]) {
      Broken(self, "Fenwick tree entry ", p, " holds ", fenwick_[p], " but the links give ", tree[p]);
    }
  }
  // The largest power of two not above the number of entries, where a bisecting descent of the
  // tree has to begin: 128 for 255 entries.
  if (fenwickTopStep_ != std::bit_floor(size)) Broken(self, "top step ", fenwickTopStep_, " for ", size, " entries");
}

// Checks the boundary bits, then their summary, then the links between runs. The order matters:
// the walk along the runs relies on the last site being a boundary, which is tested near the top.
void FastSiteRecords::Verify() const {
  const char* self = "site records";
  const std::size_t positions = static_cast<std::size_t>(numSites_) + 1;
  if (runs_.size() != positions) Broken(self, runs_.size(), " runs for ", numSites_, " sites");
  if (!IsBoundary(0) || !IsBoundary(numSites_)) Broken(self, "0 or ", numSites_, " is not a boundary");
  // The bit words are filled up to a multiple of 64, and the spare positions must stay clear, or a
  // search for the next boundary could stop past the last site.
  for (std::size_t p = positions; p < boundaryBits_.size() * 64; ++p) {
    if (IsBoundary(static_cast<LongInt>(p))) Broken(self, "boundary ", p, " beyond the last site");
  }
  for (std::size_t w = 0; w < boundaryBits_.size(); ++w) {
    // One summary bit stands for one word of boundary bits: word 70 is bit 6 of summary word 1. A
    // clear bit over a word with boundaries would make a search by the summary pass over them.
    const bool marked = ((summaryBits_[w >> 6] >> (w & 63)) & 1U) != 0;
    if (marked != (boundaryBits_[w] != 0)) {
      Broken(self, "summary bit ", w, " is ", marked ? "set" : "clear", " for a word ",
             boundaryBits_[w] != 0 ? "with" : "without", " boundaries");
    }
  }
  for (LongInt p = 0; p < numSites_;) {
    // This search ends at numSites_ at the latest, as that is known to be a boundary by now. The
    // next boundary is found bit by bit, independently of the summary and of the link it is
    // compared with.
    LongInt next = p + 1;
    while (!IsBoundary(next)) ++next;
    const LongInt linked = runs_[static_cast<std::size_t>(p)].next;
    if (linked != next) Broken(self, "the run at boundary ", p, " ends at ", linked, ", the next boundary is ", next);
    p = next;
  }
}

// The pieces must tile the sites from 1 without gap or overlap, each an arithmetic progression of
// running totals. The walk carries the next expected site and the last total from piece to piece.
void FastRunningTotals::Verify() const {
  const char* self = "running totals";
  if (lasts_.size() != pieces_.size()) Broken(self, lasts_.size(), " last totals for ", pieces_.size(), " pieces");
  LongInt site = 1;
  double previous = 0.0;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    if (piece.firstSite != site || piece.count < 1) {
      Broken(self, "piece ", i, " covers ", piece.count, " sites from ", piece.firstSite, ", expected from ", site);
    }
    // A piece with first 2, step 0.5 and 4 sites ends at 2 + 3 * 0.5 = 3.5. The sum is formed in
    // extended precision and rounded to double once; the test below is for exact equality, so the
    // stored value must come from arithmetic that rounds to the same result.
    const double last =
        static_cast<double>(static_cast<long double>(piece.first) +
                            static_cast<long double>(piece.count - 1) * static_cast<long double>(piece.step));
    if (last != lasts_[i]) Broken(self, "piece ", i, " ends at ", last, " but ", lasts_[i], " is stored");
    // Equal totals are allowed, as sites of weight 0 add nothing. Since the walk starts from 0, a
    // negative first total is rejected as well.
    if (piece.first < previous || last < piece.first) Broken(self, "the totals decrease in piece ", i);
    previous = last;
    site += piece.count;
  }
  if (site - 1 != sites_) Broken(self, "the pieces cover ", site - 1, " sites, not ", sites_);
  // With no pieces at all, this and the test before it require 0 sites and a total of 0.
  if (previous != total_) Broken(self, "the total is ", total_, " but the last piece ends at ", previous);
}

// The index and the records are verified first, because the segment walk then compares lineages
// with both. The walk claims pool slots and gathers sums and coverage, which are finally compared
// with the phase's running counts and with the limits for a site.
void FastEngine::Verify() const {
  const char* self = "fast engine";
  if (!inGenealogy_) return;
  index_.Verify();
  records_.Verify();
  if (weightsComputed_) {
    polyTotals_.Verify();
    fixedTotals_.Verify();
  }

  const LongInt sites = setup_.NumSites;
  const std::size_t siteCount = static_cast<std::size_t>(sites);
  const std::size_t slots = pool_.Slots();
  // A slot leaves kUnseen once, to kFree or kOwned. Meeting it again shows double use or a cycle,
  // and one still unseen at the end has been lost to the pool.
  enum : std::uint8_t { kUnseen, kOwned, kFree };
  std::vector<std::uint8_t> slotState(slots, kUnseen);
  std::size_t steps = 0;
  for (std::int32_t s = pool_.FreeHead(); s != FastSegmentPool::kNone; s = pool_[s].next) {
    // The range test must come before the state lookup that it protects. A free list that loops
    // meets a slot already marked kFree, so the walk ends even on a damaged list.
    if (s < 0 || static_cast<std::size_t>(s) >= slots || slotState[static_cast<std::size_t>(s)] != kUnseen ||
        ++steps > slots) {
      Broken(self, "the free list of the segment pool reaches slot ", s, " twice or outside the pool");
    }
    slotState[static_cast<std::size_t>(s)] = kFree;
  }

  // Per side (0: negative numbers, 1: positive): counts summed over the
  // lineages, and how many of the side's segments cover each site.
  struct Sums {
    LongInt k = 0;
    std::int64_t links = 0;
    std::int64_t material = 0;
  };
  Sums sums[2];
  // Difference arrays: a segment adds 1 where its sites begin and takes it off just after they
  // end, so long segments cost no more than short ones. Index sites + 1 is written when a segment
  // reaches the last site, hence the size.
  std::vector<std::int64_t> cover[2] = {std::vector<std::int64_t>(siteCount + 2, 0),
                                        std::vector<std::int64_t>(siteCount + 2, 0)};
  std::vector<std::int64_t> flagged(siteCount + 2, 0);

  const LongInt highest = std::max<LongInt>(
      index_.Capacity(), static_cast<LongInt>(std::max(lineages_[0].size(), lineages_[1].size())) - 1);
  for (LongInt number = -highest; number <= highest; ++number) {
    if (number == 0) continue;
    // The range is tested before IsPresent is asked, because the loop also runs over the lineage
    // tables, which may extend beyond the index's capacity. The record of an absent number is
    // skipped unread.
    const bool present = number >= -index_.Capacity() && number <= index_.Capacity() && index_.IsPresent(number);
    if (!present) continue;
    const int side = number > 0 ? 1 : 0;
    const std::vector<Lineage>& table = lineages_[side];
    const std::size_t magnitude = static_cast<std::size_t>(number > 0 ? number : -number);
    if (magnitude >= table.size() || table[magnitude].head == FastSegmentPool::kNone) {
      Broken(self, "lineage ", number, " is present in the index but owns no segment");
    }
    const Lineage& lineage = table[magnitude];
    std::int32_t previous = FastSegmentPool::kNone;
    std::int64_t material = 0;
    for (std::int32_t s = lineage.head; s != FastSegmentPool::kNone; s = pool_[s].next) {
      if (s < 0 || static_cast<std::size_t>(s) >= slots) Broken(self, "lineage ", number, " reaches slot ", s);
      std::uint8_t& state = slotState[static_cast<std::size_t>(s)];
      if (state != kUnseen) {
        Broken(self, "segment slot ", s, " of lineage ", number, " is ",
               state == kFree ? "also on the free list" : "reached twice");
      }
      state = kOwned;
      const FastSegment& segment = pool_[s];
      if (!(0 <= segment.start && segment.start < segment.end && segment.end <= sites)) {
        Broken(self, "lineage ", number, " has the segment ", segment.start, "..", segment.end, " (slot ", s, ")");
      }
      if (segment.prev != previous) {
        Broken(self, "segment slot ", s, " of lineage ", number, " links back to ", segment.prev, ", not ", previous);
      }
      // Touching segments are allowed: 2..5 followed by 5..8 passes, since the first holds sites
      // 3..5 and the second 6..8.
      if (previous != FastSegmentPool::kNone && pool_[previous].end > segment.start) {
        Broken(self, "lineage ", number, " has segments out of order or overlapping: ", pool_[previous].start, "..",
               pool_[previous].end, " then ", segment.start, "..", segment.end);
      }
      // A record is kept per run, so a segment edge inside a run would make one record stand for
      // sites with different genealogies.
      if (!records_.IsBoundary(segment.start) || !records_.IsBoundary(segment.end)) {
        Broken(self, "the segment ", segment.start, "..", segment.end, " of lineage ", number,
               " does not start and end at boundaries of the record runs");
      }
      const bool outgroupSide = number < 0;
      // Until the ancestral phase the sign of the number alone decides the flag. Afterwards
      // ingroup and outgroup material can share a lineage, so this test no longer applies.
      if (phase_ != Phase::kAncestral && segment.outgroup != outgroupSide) {
        Broken(self, "the segment ", segment.start, "..", segment.end, " of lineage ", number, " is ",
               segment.outgroup ? "" : "not ", "flagged as the outgroup's material before the ancestral phase");
      }
      if (coalescent_) {
        // The leaves below: 0..n of the ingroup and 0..m of the outgroup,
        // at least one; the outgroup alone is what the flag marks.
        const bool leavesValid = segment.leaves >= 0 && segment.leaves <= setup_.NumSequences &&
                                 segment.outgroupLeaves >= 0 && segment.outgroupLeaves <= setup_.NumOutgroup &&
                                 segment.leaves + segment.outgroupLeaves > 0;
        // A segment with 0 ingroup and 2 outgroup leaves must be flagged; one with 1 and 2 must
        // not, as it is ancestral to both species.
        if (!leavesValid || segment.outgroup != (segment.outgroupLeaves > 0 && segment.leaves == 0)) {
          Broken(self, "the segment ", segment.start, "..", segment.end, " of lineage ", number, " has ",
                 segment.leaves, " ingroup and ", segment.outgroupLeaves, " outgroup leaves",
                 segment.outgroup ? ", flagged as the outgroup's material" : "");
        }
      } else if (segment.leaves != 0 || segment.outgroupLeaves != 0) {
        Broken(self, "the segment ", segment.start, "..", segment.end, " of lineage ", number,
               " carries leaves under the classic model");
      }
      material += segment.end - segment.start;
      // The segment 2..5 holds sites 3, 4 and 5: plus 1 at index 3, minus 1 at index 6, and 3
      // sites of material.
      ++cover[side][static_cast<std::size_t>(segment.start) + 1];
      --cover[side][static_cast<std::size_t>(segment.end) + 1];
      if (segment.outgroup) {
        ++flagged[static_cast<std::size_t>(segment.start) + 1];
        --flagged[static_cast<std::size_t>(segment.end) + 1];
      }
      previous = s;
    }
    // Together with the back links checked on the way, this shows that the list reads the same
    // from either end.
    if (previous != lineage.tail)
      Broken(self, "lineage ", number, " ends at slot ", previous, ", its tail is ", lineage.tail);
    const LongInt start = pool_[lineage.head].start;
    const LongInt end = pool_[lineage.tail].end;
    if (lineage.start != start || lineage.end != end) {
      Broken(self, "lineage ", number, " has the span ", lineage.start, "..", lineage.end, " but its segments run ",
             start, "..", end);
    }
    // Links count the gaps inside a span, material does not: segments 0..2 and 6..8 give 8 - 0 - 1
    // = 7 links but only 4 sites of material.
    if (index_.Links(number) != std::int64_t{end} - start - 1) {
      Broken(self, "the lineage index holds ", index_.Links(number), " links for lineage ", number, " with span ",
             start, "..", end);
    }
    sums[side].k += 1;
    sums[side].links += std::int64_t{end} - start - 1;
    sums[side].material += material;
  }
  for (std::size_t s = 0; s < slots; ++s) {
    if (slotState[s] == kUnseen) Broken(self, "segment slot ", s, " belongs to no lineage and is not free");
  }

  auto checkCounts = [&](const char* name, const Counts& counts, const Sums& expected) {
    if (counts.k != expected.k || counts.links != expected.links || counts.material != expected.material) {
      Broken(self, "the ", name, " counts k, links, material are ", counts.k, ", ", counts.links, ", ", counts.material,
             " but its lineages give ", expected.k, ", ", expected.links, ", ", expected.material);
    }
  };
  // The ingroup's counts are still checked in the outgroup phase, as its lineages wait unchanged
  // for the ancestral phase. There the two signs are summed, because both populations' lineages
  // are in play together.
  switch (phase_) {
    case Phase::kIngroup:
      if (sums[0].k != 0) Broken(self, sums[0].k, " outgroup lineages are present in the ingroup phase");
      checkCounts("ingroup", ingroup_, sums[1]);
      break;
    case Phase::kOutgroup:
      checkCounts("ingroup", ingroup_, sums[1]);
      checkCounts("outgroup", outgroup_, sums[0]);
      break;
    case Phase::kAncestral:
      checkCounts("ancestral", ancestral_,
                  Sums{sums[0].k + sums[1].k, sums[0].links + sums[1].links, sums[0].material + sums[1].material});
      break;
  }

  std::int64_t positive = 0;
  std::int64_t negative = 0;
  std::int64_t carriers = 0;
  for (LongInt s = 1; s <= sites; ++s) {
    const std::size_t i = static_cast<std::size_t>(s);
    // Adding up the differences site by site turns them into the number of segments covering site
    // s. Index 0 is left out, since no segment writes below index 1.
    positive += cover[1][i];
    negative += cover[0][i];
    carriers += flagged[i];
    if (phase_ == Phase::kAncestral ? positive + negative < 1 : positive < 1) {
      Broken(self, "site ", s, " lies in no ", phase_ == Phase::kAncestral ? "" : "ingroup ", "segment");
    }
    const std::int64_t m = setup_.NumOutgroup;
    if (phase_ == Phase::kOutgroup && (negative < 1 || negative > m)) {
      Broken(self, "site ", s, " lies in ", negative, " outgroup segments in the outgroup phase, of ", m,
             " outgroup sequences");
    }
    const bool joined = records_.JoinedAt(s);
    if (phase_ != Phase::kAncestral && joined) Broken(self, "site ", s, " is joined before the ancestral phase");
    // Flagged: 1..m before a join, 0..m - 1 after the first (one outgroup
    // sequence: exactly 1, then 0); none in the ingroup phase.
    const std::int64_t least = phase_ == Phase::kIngroup || joined ? 0 : 1;
    // With m = 3 a site lies in 1..3 flagged segments before a join and in 0..2 after it: the
    // segment made by the join holds ingroup material too and loses the flag, so at least one
    // flagged segment is gone.
    const std::int64_t most = phase_ == Phase::kIngroup ? 0 : joined ? m - 1 : m;
    if (carriers < least || carriers > most) {
      Broken(self, "site ", s, " lies in ", carriers, " segments flagged as the outgroup's material, expected ", least,
             "..", most, joined ? " (the outgroup has joined there)" : "");
    }
  }
}

}  // namespace halvorn
