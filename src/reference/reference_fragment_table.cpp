/*
 * Keeps the ancestry of a sample as stretches of sequence owned by numbered lineages, and notes
 * per site when lineages meet. Coalescence and recombination edit the fragments and, in the
 * ancestral phase, the outgroup marker of the sites, but leave presence and spans out of date.
 * CompactFragments then drops emptied entries and RecountAlleles rebuilds the lineage table and
 * the counts, which the next event's draws depend on. Prepare sizes the site records before
 * StartReplicate lays down the sample, and StartOutgroup follows once the ingroup phase is over.
 */
#include "reference/reference_fragment_table.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace halvorn {

namespace {

std::size_t Index(std::int64_t i) { return static_cast<std::size_t>(i); }
}  // namespace

// A capacity of at least 1 lets doubling work. Lineage numbers run on both sides of 0, so capacity
// 1000 needs 2001 slots, with number 0 in slot 1000 and -1 in slot 999.
ReferenceFragmentTable::ReferenceFragmentTable(std::int64_t fragmentCapacity, AlleleNumber numberCapacity)
    : numberCapacity_(std::max<AlleleNumber>(numberCapacity, 1)) {
  const std::int64_t entries = std::max<std::int64_t>(fragmentCapacity, 1);
  fragAllele_.assign(Index(entries + 1), 0);
  fragStart_.assign(Index(entries + 1), 0);
  fragEnd_.assign(Index(entries + 1), 0);
  const std::size_t numbers = NumberIndex(numberCapacity_) + 1;
  allelePresence_.assign(numbers, 0);
  alleleStart_.assign(numbers, 0);
  alleleEnd_.assign(numbers, 0);
}

void ReferenceFragmentTable::Prepare(LongInt numSites) {
  if (numSites < 2) {
    throw std::invalid_argument("the simulated sequence needs at least two sites");
  }
  numSites_ = numSites;
  const std::size_t sites = Index(numSites) + 1;
  sitePolyTime_.assign(sites, 0.0);
  siteCoalesceTime_.assign(sites, 0.0);
  siteFixedTime_.assign(sites, 0.0);
  siteSp2Allele_.assign(sites, 0);
  Clear();
}

void ReferenceFragmentTable::Clear() {
  // Clearing up to the high-water mark is enough, as entries above it have not been written.
  // NumFrags would be too low a bound, because compaction lowers it.
  for (std::int64_t i = 1; i <= fragHighWater_; ++i) {
    fragAllele_[Index(i)] = 0;
    fragStart_[Index(i)] = 0;
    fragEnd_[Index(i)] = 0;
  }
  numFrags_ = 0;
  fragHighWater_ = 0;
  firstOutgroupFrag_ = 1;
  outgroupAdded_ = false;
  ClearAllNumbers();
  std::fill(sitePolyTime_.begin(), sitePolyTime_.end(), 0.0);
  std::fill(siteCoalesceTime_.begin(), siteCoalesceTime_.end(), 0.0);
  std::fill(siteFixedTime_.begin(), siteFixedTime_.end(), 0.0);
  std::fill(siteSp2Allele_.begin(), siteSp2Allele_.end(), 0);
}

void ReferenceFragmentTable::ClearAllNumbers() {
  std::fill(allelePresence_.begin(), allelePresence_.end(), SmallInt{0});
  std::fill(alleleStart_.begin(), alleleStart_.end(), 0);
  std::fill(alleleEnd_.begin(), alleleEnd_.end(), 0);
}

void ReferenceFragmentTable::StartReplicate(SmallInt numSequences) {
  // Every entry that an earlier replicate may have used becomes empty; the
  // first n entries are the sample.
  for (std::int64_t i = 1; i <= fragHighWater_; ++i) {
    fragAllele_[Index(i)] = 0;
    fragStart_[Index(i)] = 0;
    fragEnd_[Index(i)] = 0;
  }
  const std::int64_t n = numSequences;
  EnsureFragmentCapacity(n);
  for (std::int64_t i = 1; i <= n; ++i) {
    fragAllele_[Index(i)] = static_cast<AlleleNumber>(i);
    fragStart_[Index(i)] = 0;
    fragEnd_[Index(i)] = numSites_;
  }
  numFrags_ = n;
  fragHighWater_ = n;
  firstOutgroupFrag_ = 1;
  outgroupAdded_ = false;

  ClearAllNumbers();
  EnsureNumber(static_cast<AlleleNumber>(n));
  for (AlleleNumber a = 1; a <= n; ++a) {
    allelePresence_[NumberIndex(a)] = 1;
    alleleStart_[NumberIndex(a)] = 0;
    alleleEnd_[NumberIndex(a)] = numSites_;
  }

  // The outgroup markers keep their old values here; they are not read until the ancestral phase,
  // and StartOutgroup resets them before that.
  for (LongInt s = 1; s <= numSites_; ++s) {
    sitePolyTime_[Index(s)] = 0.0;
    siteFixedTime_[Index(s)] = 0.0;
    siteCoalesceTime_[Index(s)] = 0.0;
  }
}

void ReferenceFragmentTable::StartOutgroup() {
  AppendFragment(-1, 0, numSites_);
  firstOutgroupFrag_ = numFrags_;
  outgroupAdded_ = true;
  allelePresence_[NumberIndex(-1)] = 1;
  alleleStart_[NumberIndex(-1)] = 0;
  alleleEnd_[NumberIndex(-1)] = numSites_;
  for (LongInt s = 1; s <= numSites_; ++s) {
    siteSp2Allele_[Index(s)] = -1;
  }
}

void ReferenceFragmentTable::AppendFragment(AlleleNumber a, LongInt start, LongInt end) {
  // Growth may move the arrays, so callers must hold indices or copied values across this call,
  // not references into the table.
  EnsureFragmentCapacity(numFrags_ + 1);
  if (a != 0) {
    EnsureNumber(a);
  }
  ++numFrags_;
  fragAllele_[Index(numFrags_)] = a;
  fragStart_[Index(numFrags_)] = start;
  fragEnd_[Index(numFrags_)] = end;
  fragHighWater_ = std::max(fragHighWater_, numFrags_);
}

void ReferenceFragmentTable::SetFirstOutgroupFrag(std::int64_t i) {
  firstOutgroupFrag_ = i;
  outgroupAdded_ = true;
}

void ReferenceFragmentTable::SetSiteSp2Allele(LongInt s, AlleleNumber a) {
  if (a != 0) {
    EnsureNumber(a);
  }
  siteSp2Allele_[Index(s)] = a;
}

void ReferenceFragmentTable::EnsureFragmentCapacity(std::int64_t entries) {
  const std::int64_t capacity = FragmentCapacity();
  if (entries <= capacity) {
    return;
  }
  const std::int64_t grown = std::max(entries, 2 * capacity);
  fragAllele_.resize(Index(grown + 1), 0);
  fragStart_.resize(Index(grown + 1), 0);
  fragEnd_.resize(Index(grown + 1), 0);
}

// A number's slot is its value plus the capacity, so growing moves the whole table instead of
// extending its end. From capacity 2, asking for 3 gives capacity 4, 9 slots and a shift of 2:
// number -1 moves from slot 1 to slot 3. Slots computed by NumberIndex before the call are then
// out of date.
void ReferenceFragmentTable::EnsureNumber(AlleleNumber a) {
  if (InNumberRange(a)) {
    return;
  }
  const AlleleNumber magnitude = a < 0 ? -a : a;
  const AlleleNumber grown = std::max(magnitude, 2 * numberCapacity_);
  const std::size_t size = static_cast<std::size_t>(2 * grown + 1);
  std::vector<SmallInt> presence(size, 0);
  std::vector<LongInt> start(size, 0);
  std::vector<LongInt> end(size, 0);
  const std::size_t shift = static_cast<std::size_t>(grown - numberCapacity_);
  std::copy(allelePresence_.begin(), allelePresence_.end(), presence.begin() + static_cast<std::ptrdiff_t>(shift));
  std::copy(alleleStart_.begin(), alleleStart_.end(), start.begin() + static_cast<std::ptrdiff_t>(shift));
  std::copy(alleleEnd_.begin(), alleleEnd_.end(), end.begin() + static_cast<std::ptrdiff_t>(shift));
  allelePresence_.swap(presence);
  alleleStart_.swap(start);
  alleleEnd_.swap(end);
  numberCapacity_ = grown;
}

void ReferenceFragmentTable::ClearNumber(AlleleNumber a) {
  if (!InNumberRange(a)) {
    return;
  }
  allelePresence_[NumberIndex(a)] = 0;
  alleleStart_[NumberIndex(a)] = 0;
  alleleEnd_[NumberIndex(a)] = 0;
}

AlleleNumber ReferenceFragmentTable::FragAllele(std::int64_t i) const {
  return i >= 1 && i <= FragmentCapacity() ? fragAllele_[Index(i)] : 0;
}

LongInt ReferenceFragmentTable::FragStart(std::int64_t i) const {
  return i >= 1 && i <= FragmentCapacity() ? fragStart_[Index(i)] : 0;
}

LongInt ReferenceFragmentTable::FragEnd(std::int64_t i) const {
  return i >= 1 && i <= FragmentCapacity() ? fragEnd_[Index(i)] : 0;
}

SmallInt ReferenceFragmentTable::AllelePresence(AlleleNumber a) const {
  return InNumberRange(a) ? allelePresence_[NumberIndex(a)] : SmallInt{0};
}

LongInt ReferenceFragmentTable::AlleleStart(AlleleNumber a) const {
  return InNumberRange(a) ? alleleStart_[NumberIndex(a)] : 0;
}

LongInt ReferenceFragmentTable::AlleleEnd(AlleleNumber a) const {
  return InNumberRange(a) ? alleleEnd_[NumberIndex(a)] : 0;
}

AlleleNumber ReferenceFragmentTable::LowestFreePositive() {
  AlleleNumber a = 1;
  // Ends even when the table is full, because a number beyond the range reads as absent;
  // EnsureNumber then makes room for it. With 1, 2 and 4 present the result is 3.
  while (AllelePresence(a) == 1) {
    ++a;
  }
  EnsureNumber(a);
  return a;
}

AlleleNumber ReferenceFragmentTable::FirstFreeNegative() {
  AlleleNumber a = -1;
  while (AllelePresence(a) == 1) {
    --a;
  }
  EnsureNumber(a);
  return a;
}

// Ingroup meetings at times 1 and 3 leave a sum of 4 and a latest time of 3. If the outgroup's
// lineage joins at time 5, the fixed time becomes 5 and the marker 0, and later meetings at that
// site leave no record.
void ReferenceFragmentTable::RecordCoalescence(LongInt s, AlleleNumber a1, AlleleNumber a2, double t,
                                               GenealogyPhase mode) {
  const std::size_t site = Index(s);
  if (mode == GenealogyPhase::kAncestral) {
    const AlleleNumber g = siteSp2Allele_[site];
    if (g == 0) {
      return;  // the outgroup has already joined here
    }
    if (g == a1 || g == a2) {
      siteFixedTime_[site] = t;
      siteSp2Allele_[site] = 0;
      return;
    }
  }
  sitePolyTime_[site] = StoreSum(sitePolyTime_[site], t);
  siteCoalesceTime_[site] = t;
}

void ReferenceFragmentTable::CoalesceAlleles(AlleleNumber a1, AlleleNumber a2, double t, GenealogyPhase mode) {
  if (mode == GenealogyPhase::kOutgroup) {
    // Relabelling is enough here: the outgroup starts as one sequence and is only cut up by
    // recombination, so no two of its entries share a site.
    for (std::int64_t i = firstOutgroupFrag_; i <= numFrags_; ++i) {
      if (fragAllele_[Index(i)] == a2) {
        fragAllele_[Index(i)] = a1;
      }
    }
    return;
  }

  // Entries appended during the walk are walked too (the bound is re-read).
  for (std::int64_t i = 1; i <= numFrags_; ++i) {
    if (fragAllele_[Index(i)] != a1) {
      continue;
    }
    // Entries appended while i is compared need no check against i, which has shrunk to the
    // overlap they lie outside. Cut-off parts of a1 may still meet other entries of a2, and the
    // outer walk reaches them later.
    const std::int64_t lastToCompare = numFrags_;
    for (std::int64_t j = 1; j <= lastToCompare; ++j) {
      if (fragAllele_[Index(j)] != a2) {
        continue;
      }
      const LongInt s1 = fragStart_[Index(i)];
      const LongInt e1 = fragEnd_[Index(i)];
      const LongInt s2 = fragStart_[Index(j)];
      const LongInt e2 = fragEnd_[Index(j)];
      // Starts are exclusive, so entries 0..40 and 40..100 only touch and share no site.
      if (!(e1 > s2 && e2 > s1)) {
        continue;
      }
      const LongInt overlapEnd = std::min(e1, e2);
      for (LongInt s = std::max(s1, s2) + 1; s <= overlapEnd; ++s) {
        RecordCoalescence(s, a1, a2, t, mode);
      }
      // Entry j is emptied in place, not removed, so the indices of both walks stay valid until
      // CompactFragments runs.
      fragAllele_[Index(j)] = 0;
      fragStart_[Index(j)] = 0;
      fragEnd_[Index(j)] = 0;

      // Entry i becomes the overlap; the part of i outside it is appended
      // for a1, the part of j outside it for a2, in this order.
      auto rewriteI = [&](LongInt start, LongInt end) {
        fragStart_[Index(i)] = start;
        fragEnd_[Index(i)] = end;
      };
      // With i = 0..60 and j = 40..100, sites 41..60 are shared: i becomes 40..60, a1 gets 0..40
      // and a2 gets 60..100. M falls from 120 to 100, as shared sites are now held once.
      if (s1 < s2) {
        if (e1 < e2) {
          rewriteI(s2, e1);
          AppendFragment(a1, s1, s2);
          AppendFragment(a2, e1, e2);
        } else if (e1 == e2) {
          rewriteI(s2, e1);
          AppendFragment(a1, s1, s2);
        } else {
          rewriteI(s2, e2);
          AppendFragment(a1, s1, s2);
          AppendFragment(a1, e2, e1);
        }
      } else if (s1 == s2) {
        // Equal ends need no branch, because i already is the overlap.
        if (e1 < e2) {
          AppendFragment(a2, e1, e2);
        } else if (e1 > e2) {
          rewriteI(s1, e2);
          AppendFragment(a1, e2, e1);
        }
      } else {
        // Here i already starts at the overlap, so it is rewritten only when it reaches past j.
        // With i = 40..60 inside j = 0..100, i stays and a2 gets 0..40 and 60..100.
        if (e1 < e2) {
          AppendFragment(a2, s2, s1);
          AppendFragment(a2, e1, e2);
        } else if (e1 == e2) {
          AppendFragment(a2, s2, s1);
        } else {
          rewriteI(s1, e2);
          AppendFragment(a1, e2, e1);
          AppendFragment(a2, s2, s1);
        }
      }
    }
  }

  // The merge of names waits until the walk is done, since the walk tells the two lineages'
  // entries apart by number.
  for (std::int64_t i = 1; i <= numFrags_; ++i) {
    if (fragAllele_[Index(i)] == a2) {
      fragAllele_[Index(i)] = a1;
    }
  }
  // Where the outgroup's material sat in a2 and a1 had none, the marker must follow the new name
  // or it would point to an absent lineage.
  if (mode == GenealogyPhase::kAncestral) {
    for (LongInt s = 1; s <= numSites_; ++s) {
      if (siteSp2Allele_[Index(s)] == a2) {
        siteSp2Allele_[Index(s)] = a1;
      }
    }
  }
}

// Splits a1 so that sites up to b stay and later ones go to a2. With entries 0..30 and 50..100 and
// b = 70, the first stays, the second shrinks to 50..70, and a2 gets 70..100.
void ReferenceFragmentTable::RecombineAllele(AlleleNumber a1, AlleleNumber a2, LongInt b, GenealogyPhase mode) {
  EnsureNumber(a2);
  const std::int64_t first = mode == GenealogyPhase::kOutgroup ? firstOutgroupFrag_ : 1;
  const std::int64_t last = numFrags_;
  for (std::int64_t i = first; i <= last; ++i) {
    if (fragAllele_[Index(i)] != a1) {
      continue;
    }
    if (fragStart_[Index(i)] >= b) {
      fragAllele_[Index(i)] = a2;
    } else if (fragEnd_[Index(i)] > b) {
      const LongInt end = fragEnd_[Index(i)];
      AppendFragment(a2, b, end);
      fragEnd_[Index(i)] = b;
    }
  }
  // The marker moves with the material here; in the outgroup phase RecountAlleles rewrites it
  // instead, and in the ingroup phase there is no outgroup to follow.
  if (mode == GenealogyPhase::kAncestral) {
    for (LongInt s = b + 1; s <= numSites_; ++s) {
      if (siteSp2Allele_[Index(s)] == a1) {
        siteSp2Allele_[Index(s)] = a2;
      }
    }
  }
}

void ReferenceFragmentTable::CompactFragments() {
  // One pass that keeps the order: the same table as removing the empty
  // entries one at a time and moving the later ones down.
  std::int64_t kept = 0;
  for (std::int64_t i = 1; i <= numFrags_; ++i) {
    if (fragAllele_[Index(i)] == 0) {
      continue;
    }
    ++kept;
    // The write index does not pass the read index, so no unread entry is overwritten: owners 1,
    // 0, 3, 0, 2 become 1, 3, 2.
    if (kept != i) {
      fragAllele_[Index(kept)] = fragAllele_[Index(i)];
      fragStart_[Index(kept)] = fragStart_[Index(i)];
      fragEnd_[Index(kept)] = fragEnd_[Index(i)];
    }
  }
  for (std::int64_t i = kept + 1; i <= numFrags_; ++i) {
    fragAllele_[Index(i)] = 0;
    fragStart_[Index(i)] = 0;
    fragEnd_[Index(i)] = 0;
  }
  numFrags_ = kept;
}

void ReferenceFragmentTable::RecountAlleles(GenealogyPhase mode, AlleleCounts& counts) {
  // Must use the old range, before lo and hi are reset, so that a number retired by the last event
  // is wiped too.
  for (AlleleNumber a = counts.lo; a <= counts.hi; ++a) {
    ClearNumber(a);
  }
  counts.k = 0;
  counts.M = 0;
  // Reversed limits let the first counted number replace both, and if none is counted the final
  // loop over lo..hi does not run.
  counts.lo = std::numeric_limits<AlleleNumber>::max();
  counts.hi = std::numeric_limits<AlleleNumber>::min();

  const std::int64_t first = mode == GenealogyPhase::kOutgroup ? firstOutgroupFrag_ : 1;
  for (std::int64_t i = first; i <= numFrags_; ++i) {
    const AlleleNumber a = fragAllele_[Index(i)];
    const bool counted = CountedInPhase(mode, a);
    if (!counted) {
      continue;
    }
    const LongInt start = fragStart_[Index(i)];
    const LongInt end = fragEnd_[Index(i)];
    counts.M += end - start;
    counts.hi = std::max(a, counts.hi);
    counts.lo = std::min(a, counts.lo);
    // Outgroup events leave the markers alone, so they are brought up to date here, ready for the
    // ancestral phase.
    if (mode == GenealogyPhase::kOutgroup) {
      for (LongInt s = start + 1; s <= end; ++s) {
        siteSp2Allele_[Index(s)] = a;
      }
    }
    const std::size_t index = NumberIndex(a);
    // Presence doubles as a mark for numbers already met in this pass, which works only because it
    // was cleared above. Entries 0..30 and 70..100 of one lineage give a span of 0..100 and add 1
    // to k.
    if (allelePresence_[index] == 1) {
      alleleStart_[index] = std::min(alleleStart_[index], start);
      alleleEnd_[index] = std::max(alleleEnd_[index], end);
    } else {
      allelePresence_[index] = 1;
      alleleStart_[index] = start;
      alleleEnd_[index] = end;
      ++counts.k;
    }
  }

  // Summed only now that the spans are final. Links across a gap count, so entries 0..30 and
  // 70..100 add 99 to L but only 60 to M; a span of one site adds 0.
  counts.L = 0;
  for (AlleleNumber a = counts.lo; a <= counts.hi; ++a) {
    const std::size_t index = NumberIndex(a);
    if (allelePresence_[index] == 1) {
      counts.L += alleleEnd_[index] - alleleStart_[index] - 1;
    }
  }
}

}  // namespace halvorn
