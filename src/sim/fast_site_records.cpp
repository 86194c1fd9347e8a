/*
 * Stores site histories as a linked chain of runs inside a table indexed by position, with a
 * two-level bit set to find the run containing a position. Reset starts one run, Split cuts it,
 * and the Record methods walk the chain between two boundaries through `next`. WriteSites expands
 * the runs to sites, while the two Append methods turn them into weights for the running totals. A
 * range must be split at both ends before anything is recorded over it.
 */
#include "sim/fast_site_records.h"

#include <algorithm>
#include <bit>

namespace halvorn {

namespace {

void SetBit(std::vector<std::uint64_t>& bits, std::size_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

void FastSiteRecords::Reset(LongInt numSites) {
  numSites_ = numSites;
  const std::size_t positions = static_cast<std::size_t>(numSites) + 1;
  // With an unchanged length only the bits are cleared. Old runs may stay in the table because an
  // entry is read only once its position is a boundary, and Split overwrites it at that moment.
  if (runs_.size() != positions) {
    runs_.assign(positions, Run{});
    boundaryBits_.assign((positions + 63) / 64, 0);
    summaryBits_.assign((boundaryBits_.size() + 63) / 64, 0);
  } else {
    std::fill(boundaryBits_.begin(), boundaryBits_.end(), 0);
    std::fill(summaryBits_.begin(), summaryBits_.end(), 0);
  }
  runs_[0] = Run{};
  runs_[0].next = numSites;
  for (const LongInt b : {LongInt{0}, numSites}) {
    SetBit(boundaryBits_, static_cast<std::size_t>(b));
    SetBit(summaryBits_, static_cast<std::size_t>(b) >> 6);
  }
}

// Finds the nearest boundary strictly below b, so b must be at least 1. With boundaries 0, 70 and
// 1000 and b = 200, word 3 has nothing below bit 8, the summary leads to word 1, and its bit 6
// gives 64 + 6 = 70.
LongInt FastSiteRecords::Predecessor(LongInt b) const {
  const std::size_t position = static_cast<std::size_t>(b);
  std::size_t w = position >> 6;
  std::uint64_t word = boundaryBits_[w] & ((std::uint64_t{1} << (position & 63)) - 1);
  if (word == 0) {
    // The nearest non-empty word below w, through the summary.
    std::size_t sw = w >> 6;
    // Word w itself is masked out too: its bits below b were just found empty, and those from b
    // upward do not count.
    std::uint64_t summary = summaryBits_[sw] & ((std::uint64_t{1} << (w & 63)) - 1);
    while (summary == 0) summary = summaryBits_[--sw];  // word 0 holds boundary 0
    w = sw * 64 + 63 - static_cast<std::size_t>(std::countl_zero(summary));
    word = boundaryBits_[w];
  }
  return static_cast<LongInt>(w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(word)));
}

void FastSiteRecords::Split(LongInt b) {
  const std::size_t position = static_cast<std::size_t>(b);
  // Splitting at an existing boundary must leave its run alone, or the records there would be
  // replaced by those of the run before it.
  if ((boundaryBits_[position >> 6] >> (position & 63)) & 1U) return;
  const LongInt p = Predecessor(b);
  // Copies `next` along with the records, so it has to come before the old run is shortened.
  // Splitting 0..100 at 40 gives 40 the end 100, then 0 the end 40.
  runs_[position] = runs_[static_cast<std::size_t>(p)];
  runs_[static_cast<std::size_t>(p)].next = b;
  SetBit(boundaryBits_, position);
  SetBit(summaryBits_, position >> 6);
}

// Both ends must be boundaries: a `to` inside a run would record over that whole run, and a `from`
// inside one would start at an entry that is not valid.
void FastSiteRecords::RecordCoalescence(LongInt from, LongInt to, double t) {
  for (LongInt p = from; p < to;) {
    Run& run = runs_[static_cast<std::size_t>(p)];
    run.polyTime = StoreSum(run.polyTime, t);
    run.coalesceTime = t;
    p = run.next;
  }
}

void FastSiteRecords::RecordJoin(LongInt from, LongInt to, double t) {
  for (LongInt p = from; p < to;) {
    Run& run = runs_[static_cast<std::size_t>(p)];
    // Set, not summed, unlike the coalescence times: one join time per run is kept.
    run.fixedTime = t;
    run.joined = true;
    p = run.next;
  }
}

void FastSiteRecords::RecordAncestralMeeting(LongInt from, LongInt to, double t) {
  for (LongInt p = from; p < to;) {
    Run& run = runs_[static_cast<std::size_t>(p)];
    if (!run.joined) {
      run.polyTime = StoreSum(run.polyTime, t);
      run.coalesceTime = t;
    }
    p = run.next;
  }
}

// Example: two leaves meet at t = 1 and their ancestor also counts as polymorphic, so dPoly is 2 -
// 1 = 1 and the sum is 1. The ancestor meets a third leaf at t = 3 and the new branch counts for
// neither weight: dPoly = 2 adds 6. The total 7 equals the branch lengths 1 + 1 + 2 + 3.
void FastSiteRecords::RecordBranches(LongInt from, LongInt to, double t, int dPoly, int dFixed, bool join) {
  const long double polyStep = static_cast<long double>(t) * dPoly;
  const long double fixedStep = static_cast<long double>(t) * dFixed;
  for (LongInt p = from; p < to;) {
    Run& run = runs_[static_cast<std::size_t>(p)];
    if (dPoly != 0) run.polyTime = static_cast<double>(static_cast<long double>(run.polyTime) + polyStep);
    if (dFixed != 0) run.fixedTime = static_cast<double>(static_cast<long double>(run.fixedTime) + fixedStep);
    if (join) run.joined = true;
    p = run.next;
  }
}

void FastSiteRecords::WriteSites(std::span<double> polyTime, std::span<double> coalesceTime,
                                 std::span<double> fixedTime) const {
  auto fill = [](std::span<double> table, std::size_t first, std::size_t last, double value) {
    if (!table.empty())
      std::fill(table.begin() + static_cast<std::ptrdiff_t>(first),
                table.begin() + static_cast<std::ptrdiff_t>(last) + 1, value);
  };
  for (LongInt p = 0; p < numSites_;) {
    const Run& run = runs_[static_cast<std::size_t>(p)];
    // A run from boundary 40 to 100 fills entries 41 to 100, both included.
    const std::size_t first = static_cast<std::size_t>(p) + 1;
    const std::size_t last = static_cast<std::size_t>(run.next);
    fill(polyTime, first, last, run.polyTime);
    fill(coalesceTime, first, last, run.coalesceTime);
    fill(fixedTime, first, last, run.fixedTime);
    p = run.next;
  }
}

void FastSiteRecords::AppendWeights(FastRunningTotals& polyTotals, FastRunningTotals& fixedTotals) const {
  // Neighbouring runs with equal weights are appended as one stretch.
  LongInt pending = 0;
  double pendingPoly = 0.0;
  double pendingFixed = 0.0;
  for (LongInt p = 0; p < numSites_;) {
    const Run& run = runs_[static_cast<std::size_t>(p)];
    const double polyWeight = StoreSum(run.polyTime, run.coalesceTime);
    double fixedWeight = run.fixedTime;
    if (run.fixedTime > run.coalesceTime) {
      // A join at 5 after a latest coalescence at 2 weighs (5 - 2) + 5 = 8. The intermediate steps
      // stay in extended precision, so only the result is rounded to 64 bits.
      const long double join = run.fixedTime;
      fixedWeight = static_cast<double>((join - static_cast<long double>(run.coalesceTime)) + join);
    }
    // A change in either weight ends the stretch for both totals, which therefore always cover the
    // same sites.
    if (pending > 0 && (polyWeight != pendingPoly || fixedWeight != pendingFixed)) {
      polyTotals.Append(pending, pendingPoly);
      fixedTotals.Append(pending, pendingFixed);
      pending = 0;
    }
    pending += run.next - p;
    pendingPoly = polyWeight;
    pendingFixed = fixedWeight;
    p = run.next;
  }
  // The last stretch has no following run to trigger its append.
  polyTotals.Append(pending, pendingPoly);
  fixedTotals.Append(pending, pendingFixed);
}

// Uses the same stretch merging, but takes both times directly as weights, since RecordBranches
// has already summed them.
void FastSiteRecords::AppendBranchWeights(FastRunningTotals& polyTotals, FastRunningTotals& fixedTotals) const {
  LongInt pending = 0;
  double pendingPoly = 0.0;
  double pendingFixed = 0.0;
  for (LongInt p = 0; p < numSites_;) {
    const Run& run = runs_[static_cast<std::size_t>(p)];
    if (pending > 0 && (run.polyTime != pendingPoly || run.fixedTime != pendingFixed)) {
      polyTotals.Append(pending, pendingPoly);
      fixedTotals.Append(pending, pendingFixed);
      pending = 0;
    }
    pending += run.next - p;
    pendingPoly = run.polyTime;
    pendingFixed = run.fixedTime;
    p = run.next;
  }
  polyTotals.Append(pending, pendingPoly);
  fixedTotals.Append(pending, pendingFixed);
}

LongInt FastSiteRecords::RunCount() const {
  LongInt count = 0;
  // The boundary at numSites starts no run and is not counted.
  for (LongInt p = 0; p < numSites_; p = runs_[static_cast<std::size_t>(p)].next) ++count;
  return count;
}

}  // namespace halvorn
