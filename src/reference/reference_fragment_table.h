// The ancestry of one replicate as the reference engine keeps it, and the
// four operations that every genealogy event applies to it.
//
// Data owned (all reused from replicate to replicate; they only ever grow):
// - The fragment table, entries 1..NumFrags (entry 0 unused): FragAllele[i]
//   is the lineage that owns entry i (0 = empty entry), and the entry covers
//   sites FragStart[i] + 1 .. FragEnd[i] (start exclusive, end inclusive).
//   Every entry above NumFrags is empty; new entries are appended at
//   NumFrags + 1 and the table grows when it is full.
// - The lineage table, indexed by lineage number (positive numbers for the
//   ingroup side, negative for the outgroup side, 0 never a lineage):
//   AllelePresence[a] (1 or 0) and the span AlleleStart[a]..AlleleEnd[a]
//   (smallest start, largest end of a's fragments; 0 and 0 when absent).
//   Numbers outside the allocated range read as absent; the range grows when
//   a lineage is given a number beyond it.
// - The site records for sites 1..NumSites (entry 0 is always 0):
//   SitePolyTime (sum of the times of the ingroup coalescences recorded at
//   the site), SiteCoalesceTime (the latest of them), SiteFixedTime (the time
//   the outgroup's material joined ingroup material) and SiteSp2Allele (the
//   lineage that carries the outgroup's material; 0 once it has joined).
//
// Invariants between two events of a genealogy (Verify checks them all):
// 1. The fragments of one lineage never overlap one another.
// 2. The lineage table agrees with the fragment table: a number is present
//    exactly when it owns a non-empty entry among 1..NumFrags, with the span
//    of those entries; no entry among 1..NumFrags is empty.
// 3. Every site lies in at least one fragment.
// 4. Once the outgroup is in the table, every site whose SiteSp2Allele is
//    not 0 is covered by a fragment of the lineage it names.
// Right after a single operation (before CompactFragments / RecountAlleles
// have run) only 1 and 3 hold; VerifyFragments checks those.
//
// Arithmetic: a time added to SitePolyTime is summed in extended precision
// and the sum rounded once to a 64-bit real.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "sim/genealogy_event.h"

namespace halvorn {

class ReferenceFragmentTable {
 public:
  // Initial capacities: fragment entries (1..fragmentCapacity) and lineage
  // numbers (-numberCapacity..numberCapacity). Both grow on demand; small
  // values serve tests that exercise the growth.
  static constexpr std::int64_t kDefaultFragmentCapacity = 10000;
  static constexpr AlleleNumber kDefaultNumberCapacity = 1000;
  explicit ReferenceFragmentTable(std::int64_t fragmentCapacity = kDefaultFragmentCapacity,
                                  AlleleNumber numberCapacity = kDefaultNumberCapacity);

  // Sizes the site records for sites 0..numSites (numSites >= 2) and
  // empties everything (as Clear).
  void Prepare(LongInt numSites);

  // Start of a replicate: entry i (1..n) is (i, 0, NumSites), every other
  // entry empty, NumFrags = n; lineages 1..n present with span 0..NumSites,
  // every other number absent; SitePolyTime, SiteCoalesceTime and
  // SiteFixedTime 0 at sites 1..NumSites; the outgroup not yet added.
  void StartReplicate(SmallInt numSequences);

  // Start of the outgroup phase: appends (-1, 0, NumSites), sets
  // FirstOutgroupFrag to its index, makes -1 present with span 0..NumSites
  // and sets SiteSp2Allele = -1 at sites 1..NumSites.
  void StartOutgroup();

  // For tests that build a table by hand: no entries, every number absent,
  // all site records 0, the outgroup not added, FirstOutgroupFrag = 1.
  void Clear();
  // Appends the entry (a, start, end) at NumFrags + 1 (growing the table).
  void AppendFragment(AlleleNumber a, LongInt start, LongInt end);
  // For tests: the outgroup's entries start at entry i, and the table counts
  // as holding the outgroup (Verify then checks SiteSp2Allele).
  void SetFirstOutgroupFrag(std::int64_t i);
  void SetSiteSp2Allele(LongInt s, AlleleNumber a);

  // The four operations (ingroup, outgroup and ancestral modes).
  // CoalesceAlleles: a1 != a2, both present. Afterwards a2 owns nothing and
  // a1 owns the material of both, each site once; in ingroup mode every
  // shared site records t (SitePolyTime += t, SiteCoalesceTime = t); in
  // ancestral mode a shared site s with g = SiteSp2Allele[s] records t that
  // way when g is none of a1, a2, 0, records the join (SiteFixedTime = t,
  // SiteSp2Allele = 0) when g is a1 or a2, and nothing when g is 0; then
  // every SiteSp2Allele equal to a2 becomes a1. In outgroup mode the entries
  // from FirstOutgroupFrag on that belong to a2 are given to a1, nothing
  // else. Entries emptied or appended exactly as the case table prescribes.
  void CoalesceAlleles(AlleleNumber a1, AlleleNumber a2, double t, GenealogyPhase mode);
  // a1 present, a2 absent, AlleleStart[a1] < b <= AlleleEnd[a1]. Entries of a1
  // starting at or after b go to a2; an entry of a1 cut by b keeps (s, b) and
  // (a2, b, e) is appended. In ancestral mode SiteSp2Allele == a1 at sites
  // b+1..NumSites becomes a2. Walks 1..NumFrags (outgroup mode:
  // FirstOutgroupFrag..NumFrags), the last index fixed before the walk.
  void RecombineAllele(AlleleNumber a1, AlleleNumber a2, LongInt b, GenealogyPhase mode);
  // Removes the empty entries among 1..NumFrags, keeping the order of the rest.
  void CompactFragments();
  // Clears the lineage table for counts.lo..counts.hi (the values before the
  // recount), then rebuilds presence and spans of the mode's lineages
  // (ingroup: positive numbers over entries 1..NumFrags; outgroup: negative
  // numbers over FirstOutgroupFrag..NumFrags, also rewriting SiteSp2Allele
  // at every site of those entries; ancestral: every nonzero number over
  // 1..NumFrags) and writes all five counts. lo and hi become the lowest and
  // highest counted numbers (when nothing is counted lo > hi).
  void RecountAlleles(GenealogyPhase mode, AlleleCounts& counts);

  // Lineage numbers for a recombination: the lowest positive number that is
  // not present, and the first negative number going down from -1 that is
  // not present. Both make sure the lineage table covers the number.
  AlleleNumber LowestFreePositive();
  AlleleNumber FirstFreeNegative();

  // Read access. Indices out of range read as an empty entry / absent number.
  LongInt NumSites() const { return numSites_; }
  std::int64_t NumFrags() const { return numFrags_; }
  std::int64_t FirstOutgroupFrag() const { return firstOutgroupFrag_; }
  bool OutgroupAdded() const { return outgroupAdded_; }
  AlleleNumber FragAllele(std::int64_t i) const;
  LongInt FragStart(std::int64_t i) const;
  LongInt FragEnd(std::int64_t i) const;
  SmallInt AllelePresence(AlleleNumber a) const;
  LongInt AlleleStart(AlleleNumber a) const;
  LongInt AlleleEnd(AlleleNumber a) const;
  AlleleNumber SiteSp2Allele(LongInt s) const { return siteSp2Allele_[static_cast<std::size_t>(s)]; }

  // Site records, index 0..NumSites.
  std::span<const double> SitePolyTime() const { return sitePolyTime_; }
  std::span<const double> SiteCoalesceTime() const { return siteCoalesceTime_; }
  std::span<const double> SiteFixedTime() const { return siteFixedTime_; }
  std::span<double> MutableSitePolyTime() { return sitePolyTime_; }
  std::span<double> MutableSiteCoalesceTime() { return siteCoalesceTime_; }
  std::span<double> MutableSiteFixedTime() { return siteFixedTime_; }

  // Current capacities (they only grow).
  std::int64_t FragmentCapacity() const { return static_cast<std::int64_t>(fragAllele_.size()) - 1; }
  AlleleNumber NumberCapacity() const { return numberCapacity_; }

  // Invariant checks; an empty string when they hold, otherwise a
  // description of the first violation found. Verify: all four invariants
  // (between events). VerifyFragments: entries well formed, empty above
  // NumFrags, invariants 1 and 3 (valid after any single operation).
  std::string Verify() const;
  std::string VerifyFragments() const;
  // The counts of the mode's lineages (as RecountAlleles defines them)
  // recomputed from the fragments, compared with counts.
  std::string VerifyCounts(GenealogyPhase mode, const AlleleCounts& counts) const;

 private:
  void EnsureFragmentCapacity(std::int64_t entries);
  void EnsureNumber(AlleleNumber a);
  std::size_t NumberIndex(AlleleNumber a) const { return static_cast<std::size_t>(a + numberCapacity_); }
  bool InNumberRange(AlleleNumber a) const { return a >= -numberCapacity_ && a <= numberCapacity_; }
  void ClearNumber(AlleleNumber a);
  void RecordCoalescence(LongInt s, AlleleNumber a1, AlleleNumber a2, double t, GenealogyPhase mode);
  void ClearAllNumbers();

  LongInt numSites_ = 0;
  std::int64_t numFrags_ = 0;
  std::int64_t firstOutgroupFrag_ = 1;
  bool outgroupAdded_ = false;
  // Highest entry index that may be non-empty (entries above are empty).
  std::int64_t fragHighWater_ = 0;

  std::vector<AlleleNumber> fragAllele_;  // index 0..capacity
  std::vector<LongInt> fragStart_;
  std::vector<LongInt> fragEnd_;

  AlleleNumber numberCapacity_ = 0;
  std::vector<SmallInt> allelePresence_;  // index a + numberCapacity_
  std::vector<LongInt> alleleStart_;
  std::vector<LongInt> alleleEnd_;

  std::vector<double> sitePolyTime_;  // index 0..NumSites
  std::vector<double> siteCoalesceTime_;
  std::vector<double> siteFixedTime_;
  std::vector<AlleleNumber> siteSp2Allele_;
};

}  // namespace halvorn
