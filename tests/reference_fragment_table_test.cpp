/*
 * Checks ReferenceFragmentTable, which stores lineage material as entries (number, start, end)
 * covering sites start+1 to end, with positive numbers for the ingroup and negative ones for the
 * outgroup. Tests fill a table through Load, apply a coalescence or recombination, and compare the
 * raw entries slot by slot, so slot order is part of what is pinned down. The order of calls
 * matters: editing entries leaves empty slots and an outdated lineage table, so tests compact or
 * recount before asking Verify for a full consistency check. Per-site times and the outgroup
 * carrier of each site are compared alongside the entries.
 */
#include "reference/reference_fragment_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace halvorn {
namespace {

// Mirrors one table slot as a half-open interval: {1, 40, 60} owns sites 41 to 60, which is 20
// sites. Two entries that share a boundary, such as 0-50 and 50-100, therefore touch without
// overlapping.
struct Entry {
  AlleleNumber a;
  LongInt start;
  LongInt end;
  // Memberwise equality lets whole vectors of entries be compared with EXPECT_EQ, so a test fails
  // on a wrong order as well as on wrong values.
  bool operator==(const Entry&) const = default;
};

// GoogleTest picks up this operator when a comparison fails, so mismatching entries show as
// readable triples.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "(" << e.a << ", " << e.start << ", " << e.end << ")";
}

// The state of a slot whose entry was absorbed by a coalescence. It still counts towards NumFrags
// until CompactFragments removes it.
constexpr Entry kEmpty{0, 0, 0};

// Reads the slots in storage order, starting at 1 because the table numbers its fragments from 1.
// Empty slots below NumFrags are kept in the result, which is how the tests tell the state before
// compaction from the state after it.
std::vector<Entry> Entries(const ReferenceFragmentTable& table) {
  std::vector<Entry> entries;
  for (std::int64_t i = 1; i <= table.NumFrags(); ++i) {
    entries.push_back({table.FragAllele(i), table.FragStart(i), table.FragEnd(i)});
  }
  return entries;
}

// A table over numSites sites holding the given entries, with its lineage
// table rebuilt from them; returns the counts of every lineage.
AlleleCounts Load(ReferenceFragmentTable& table, LongInt numSites, const std::vector<Entry>& entries) {
  table.Prepare(numSites);
  for (const Entry& e : entries) {
    table.AppendFragment(e.a, e.start, e.end);
  }
  AlleleCounts counts;
  // A range with lo above hi holds no numbers, so the recount has no earlier lineages to clear and
  // sets the bounds from the entries it finds.
  counts.lo = 1;
  counts.hi = 0;
  table.RecountAlleles(GenealogyPhase::kAncestral, counts);
  return counts;
}

// The sites (as inclusive ranges) at which a coalescence at time t was recorded.
using SiteRanges = std::vector<std::pair<LongInt, LongInt>>;

// Walks all sites rather than just the listed ranges, so a time written outside the overlap fails
// too. The tables must have held zero times before the coalescence.
void ExpectRecordedExactlyAt(const ReferenceFragmentTable& table, double t, const SiteRanges& ranges) {
  for (LongInt s = 1; s <= table.NumSites(); ++s) {
    bool inside = false;
    for (const auto& [first, last] : ranges) {
      inside = inside || (first <= s && s <= last);
    }
    // Exact comparison is sound because t is added to zero. Since this time accumulates, a site
    // recorded twice would hold 1.5 instead of 0.75.
    EXPECT_EQ(table.SitePolyTime()[static_cast<std::size_t>(s)], inside ? t : 0.0) << "site " << s;
    EXPECT_EQ(table.SiteCoalesceTime()[static_cast<std::size_t>(s)], inside ? t : 0.0) << "site " << s;
  }
}

// One overlap geometry for merging lineage 2 into lineage 1. The entries are given both before and
// after compaction, because the coalescence itself must leave the absorbed slot empty instead of
// shifting its neighbours.
struct CoalesceCase {
  const char* name;
  LongInt numSites;
  std::vector<Entry> before;
  std::vector<Entry> afterCoalesce;
  std::vector<Entry> afterCompact;
  // Inclusive site ranges, unlike the half-open entries: an overlap from 40 to 60 is listed here
  // as 41 to 60.
  SiteRanges recorded;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its name
// instead of a dump of the object's bytes.
void PrintTo(const CoalesceCase& c, std::ostream* out) { *out << c.name; }

class CoalesceInIngroupMode : public ::testing::TestWithParam<CoalesceCase> {};

// Follows one case through the full cycle of coalesce, compact and recount, checking the table
// after each step.
TEST_P(CoalesceInIngroupMode, RewritesEntriesAndRecordsSharedSitesOnce) {
  const CoalesceCase& c = GetParam();
  ReferenceFragmentTable table;
  AlleleCounts counts = Load(table, c.numSites, c.before);
  ASSERT_EQ(table.Verify(), "");

  constexpr double t = 0.75;
  table.CoalesceAlleles(1, 2, t, GenealogyPhase::kIngroup);
  EXPECT_EQ(Entries(table), c.afterCoalesce);
  // Only the entries are checked at this point. The full Verify also compares them with the
  // lineage table, so it waits until the recount has rebuilt that table.
  EXPECT_EQ(table.VerifyFragments(), "");
  ExpectRecordedExactlyAt(table, t, c.recorded);

  table.CompactFragments();
  EXPECT_EQ(Entries(table), c.afterCompact);
  // The slot just above the last fragment must read as empty after compaction.
  EXPECT_EQ(table.FragAllele(table.NumFrags() + 1), 0);

  // The counts still carry the range 1 to 2 from Load, so number 2 is among those cleared. Without
  // that, the absorbed lineage could keep its old presence and span, which the last three checks
  // rule out.
  table.RecountAlleles(GenealogyPhase::kIngroup, counts);
  EXPECT_EQ(table.Verify(), "");
  EXPECT_EQ(table.VerifyCounts(GenealogyPhase::kIngroup, counts), "");
  EXPECT_EQ(counts.k, 1);
  EXPECT_EQ(table.AllelePresence(2), 0);
  EXPECT_EQ(table.AlleleStart(2), 0);
  EXPECT_EQ(table.AlleleEnd(2), 0);
}

// In each overlapping case the shared stretch stays in lineage 1's slot, lineage 2's slot becomes
// empty, and the leftovers are appended, those of lineage 1 first. In TwoPiecesAroundOne, 0-10
// meets 5-25: 5-10 is shared, 0-5 is appended and 10-25 is left over. That leftover then meets
// 20-30, giving 20-25 as shared, with 25-30 and 10-20 appended and a second empty slot. Disjoint
// only relabels, so nothing is recorded.
INSTANTIATE_TEST_SUITE_P(
    EveryOverlapShape, CoalesceInIngroupMode,
    ::testing::Values(
        CoalesceCase{"RightOverlap",
                     100,
                     {{1, 0, 60}, {2, 40, 100}},
                     {{1, 40, 60}, kEmpty, {1, 0, 40}, {1, 60, 100}},
                     {{1, 40, 60}, {1, 0, 40}, {1, 60, 100}},
                     {{41, 60}}},
        CoalesceCase{"TwoPiecesAroundOne",
                     30,
                     {{1, 0, 10}, {2, 5, 25}, {1, 20, 30}},
                     {{1, 5, 10}, kEmpty, {1, 20, 25}, {1, 0, 5}, kEmpty, {1, 25, 30}, {1, 10, 20}},
                     {{1, 5, 10}, {1, 20, 25}, {1, 0, 5}, {1, 25, 30}, {1, 10, 20}},
                     {{6, 10}, {21, 25}}},
        CoalesceCase{"Identical", 100, {{1, 0, 100}, {2, 0, 100}}, {{1, 0, 100}, kEmpty}, {{1, 0, 100}}, {{1, 100}}},
        CoalesceCase{
            "Disjoint", 100, {{1, 0, 50}, {2, 50, 100}}, {{1, 0, 50}, {1, 50, 100}}, {{1, 0, 50}, {1, 50, 100}}, {}},
        CoalesceCase{"LeftInsideSameEnd",
                     100,
                     {{1, 0, 100}, {2, 40, 100}},
                     {{1, 40, 100}, kEmpty, {1, 0, 40}},
                     {{1, 40, 100}, {1, 0, 40}},
                     {{41, 100}}},
        CoalesceCase{"SecondInsideFirst",
                     100,
                     {{1, 0, 100}, {2, 40, 60}},
                     {{1, 40, 60}, kEmpty, {1, 0, 40}, {1, 60, 100}},
                     {{1, 40, 60}, {1, 0, 40}, {1, 60, 100}},
                     {{41, 60}}},
        CoalesceCase{"SameStartSecondLonger",
                     100,
                     {{1, 0, 60}, {2, 0, 100}},
                     {{1, 0, 60}, kEmpty, {1, 60, 100}},
                     {{1, 0, 60}, {1, 60, 100}},
                     {{1, 60}}},
        CoalesceCase{"SameStartFirstLonger",
                     100,
                     {{1, 0, 100}, {2, 0, 40}},
                     {{1, 0, 40}, kEmpty, {1, 40, 100}},
                     {{1, 0, 40}, {1, 40, 100}},
                     {{1, 40}}},
        CoalesceCase{"FirstInsideSecond",
                     100,
                     {{1, 40, 60}, {2, 0, 100}},
                     {{1, 40, 60}, kEmpty, {1, 0, 40}, {1, 60, 100}},
                     {{1, 40, 60}, {1, 0, 40}, {1, 60, 100}},
                     {{41, 60}}},
        CoalesceCase{"RightInsideSameEnd",
                     100,
                     {{1, 40, 100}, {2, 0, 100}},
                     {{1, 40, 100}, kEmpty, {1, 0, 40}},
                     {{1, 40, 100}, {1, 0, 40}},
                     {{41, 100}}},
        CoalesceCase{"LeftOverlap",
                     100,
                     {{1, 40, 100}, {2, 0, 60}},
                     {{1, 40, 60}, kEmpty, {1, 60, 100}, {1, 0, 40}},
                     {{1, 40, 60}, {1, 60, 100}, {1, 0, 40}},
                     {{41, 60}}}),
    [](const ::testing::TestParamInfo<CoalesceCase>& param) { return std::string(param.param.name); });

// Separates the two per-site times over successive events: the polymorphism time adds up, 0.25 +
// 0.5 = 0.75, while the coalescence time keeps only the latest value, 0.5. These values are exact
// in binary, so plain equality works. The surviving number is the first argument, which is why 3
// remains after 1 is merged into it.
TEST(ReferenceFragmentTableTest, CoalescenceAddsToEarlierRecords) {
  ReferenceFragmentTable table;
  AlleleCounts counts = Load(table, 10, {{1, 0, 10}, {2, 0, 10}, {3, 0, 10}});
  table.CoalesceAlleles(1, 2, 0.25, GenealogyPhase::kIngroup);
  table.CompactFragments();
  table.RecountAlleles(GenealogyPhase::kIngroup, counts);
  table.CoalesceAlleles(3, 1, 0.5, GenealogyPhase::kIngroup);
  table.CompactFragments();
  table.RecountAlleles(GenealogyPhase::kIngroup, counts);
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{3, 0, 10}}));
  for (std::size_t s = 1; s <= 10; ++s) {
    EXPECT_EQ(table.SitePolyTime()[s], 0.75);
    EXPECT_EQ(table.SiteCoalesceTime()[s], 0.5);
  }
  // Sites are numbered from 1, so element 0 is padding and must stay untouched.
  EXPECT_EQ(table.SitePolyTime()[0], 0.0);
}

TEST(ReferenceFragmentTableTest, AncestralCoalescenceJoinsTheOutgroupWhereItsCarrierMeets) {
  // Lineage 1 carries sites 1-6, lineage -1 sites 4-10, lineage 3 all sites.
  ReferenceFragmentTable table;
  AlleleCounts counts = Load(table, 10, {{1, 0, 6}, {-1, 3, 10}, {3, 0, 10}});
  // Takes the 1-based slot of the first outgroup entry, here the one holding lineage -1.
  table.SetFirstOutgroupFrag(2);
  // The carrier is the lineage holding the outgroup copy at a site, and 0 means the outgroup has
  // already joined there. The leading 0 is padding so that the index equals the site number.
  const std::vector<AlleleNumber> carrier{0, 0, 1, 3, -1, 1, 3, -1, 0, 3, -1};  // sites 1..10
  for (LongInt s = 1; s <= 10; ++s) {
    table.SetSiteSp2Allele(s, carrier[static_cast<std::size_t>(s)]);
  }
  // A time already present at site 6 shows that the coalescence adds to it: 1.0 + 2.5 gives the
  // 3.5 expected below.
  table.MutableSitePolyTime()[6] = 1.0;
  ASSERT_EQ(table.Verify(), "");

  // Lineages 1 and -1 share only sites 4 to 6, so only those can receive a time. Elsewhere the
  // merge merely renames: sites 7 and 10, carried by -1, become carried by 1, while sites 2 and 3
  // keep their carriers.
  table.CoalesceAlleles(1, -1, 2.5, GenealogyPhase::kAncestral);
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{1, 3, 6}, kEmpty, {3, 0, 10}, {1, 0, 3}, {1, 6, 10}}));
  // Site 4: the carrier was a2; site 5: a1; both join. Site 6: the carrier is
  // another lineage, so two ingroup copies meet.
  const std::vector<AlleleNumber> carrierAfter{0, 0, 1, 3, 0, 0, 3, 1, 0, 3, 1};
  const std::vector<double> fixedAfter{0, 0, 0, 0, 2.5, 2.5, 0, 0, 0, 0, 0};
  const std::vector<double> polyAfter{0, 0, 0, 0, 0, 0, 3.5, 0, 0, 0, 0};
  const std::vector<double> coalesceAfter{0, 0, 0, 0, 0, 0, 2.5, 0, 0, 0, 0};
  for (LongInt s = 1; s <= 10; ++s) {
    const auto i = static_cast<std::size_t>(s);
    EXPECT_EQ(table.SiteSp2Allele(s), carrierAfter[i]) << "site " << s;
    EXPECT_EQ(table.SiteFixedTime()[i], fixedAfter[i]) << "site " << s;
    EXPECT_EQ(table.SitePolyTime()[i], polyAfter[i]) << "site " << s;
    EXPECT_EQ(table.SiteCoalesceTime()[i], coalesceAfter[i]) << "site " << s;
  }
  table.CompactFragments();
  table.RecountAlleles(GenealogyPhase::kAncestral, counts);
  EXPECT_EQ(table.Verify(), "");
  // Lineage -1 is gone, so the recounted range shrinks from -1..3 to 1..3.
  EXPECT_EQ(counts.k, 2);
  EXPECT_EQ(counts.lo, 1);
  EXPECT_EQ(counts.hi, 3);
}

// Covers sites where the outgroup has already joined. Load leaves the carrier of sites 1 and 2 at
// 0, and a later meeting there must add neither a fixed time nor a polymorphism time.
TEST(ReferenceFragmentTableTest, AncestralCoalescenceAfterTheJoinRecordsNothing) {
  ReferenceFragmentTable table;
  Load(table, 4, {{-2, 0, 4}, {5, 0, 4}});
  table.SetFirstOutgroupFrag(1);
  // Sites 1-2: already joined; sites 3-4: carried by -2, so they join now.
  table.SetSiteSp2Allele(3, -2);
  table.SetSiteSp2Allele(4, -2);
  table.CoalesceAlleles(-2, 5, 1.25, GenealogyPhase::kAncestral);
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{-2, 0, 4}, kEmpty}));
  const std::vector<double> fixedAfter{0, 0, 0, 1.25, 1.25};
  for (std::size_t s = 1; s <= 4; ++s) {
    EXPECT_EQ(table.SitePolyTime()[s], 0.0);
    EXPECT_EQ(table.SiteFixedTime()[s], fixedAfter[s]);
    EXPECT_EQ(table.SiteSp2Allele(static_cast<LongInt>(s)), 0);
  }
}

// In the outgroup phase the merge renames entries in place and records no times. The site carriers
// follow only when the recount derives them again from the negative entries.
TEST(ReferenceFragmentTableTest, OutgroupCoalescenceOnlyRelabelsAndRecountRewritesTheCarrier) {
  ReferenceFragmentTable table;
  Load(table, 10, {{1, 0, 10}, {-1, 0, 4}, {-3, 7, 10}, {-2, 4, 7}});
  table.SetFirstOutgroupFrag(2);
  // The fields are lineage count, summed L, covered sites, lowest and highest number. Each lineage
  // adds end - start - 1 to L, so the spans 0-4, 7-10 and 4-7 give 3 + 2 + 2.
  AlleleCounts outgroup{3, 3 + 2 + 2, 10, -3, -1};
  table.RecountAlleles(GenealogyPhase::kOutgroup, outgroup);
  EXPECT_EQ(table.Verify(), "");
  for (LongInt s = 1; s <= 10; ++s) {
    EXPECT_EQ(table.SiteSp2Allele(s), s <= 4 ? -1 : (s <= 7 ? -2 : -3));
  }

  // The two lineages do not touch, so both entries survive under number -3, in their original
  // slots and with the gap from 4 to 7 between them.
  table.CoalesceAlleles(-3, -1, 0.4, GenealogyPhase::kOutgroup);
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{1, 0, 10}, {-3, 0, 4}, {-3, 7, 10}, {-2, 4, 7}}));
  table.RecountAlleles(GenealogyPhase::kOutgroup, outgroup);
  EXPECT_EQ(table.Verify(), "");
  EXPECT_EQ(outgroup.k, 2);
  EXPECT_EQ(outgroup.L, 9 + 2);  // -3 spans 0..10 with its gap
  EXPECT_EQ(outgroup.M, 10);
  EXPECT_EQ(outgroup.lo, -3);
  EXPECT_EQ(outgroup.hi, -2);
  for (std::size_t s = 1; s <= 10; ++s) {
    EXPECT_EQ(table.SitePolyTime()[s], 0.0);
    EXPECT_EQ(table.SiteSp2Allele(static_cast<LongInt>(s)), s <= 4 || s > 7 ? -3 : -2);
  }
  // The ingroup side of the lineage table is left as it was.
  EXPECT_EQ(table.AllelePresence(1), 1);
  EXPECT_EQ(table.AlleleEnd(1), 10);
}

// One cut of lineage a1 at b: material up to and including site b stays with a1, and the material
// above it goes to the number a2.
struct RecombineCase {
  const char* name;
  GenealogyPhase mode;
  std::vector<Entry> before;
  AlleleNumber a1;
  AlleleNumber a2;
  LongInt b;
  std::vector<Entry> after;
};

void PrintTo(const RecombineCase& c, std::ostream* out) { *out << c.name; }

class RecombineAlleleTest : public ::testing::TestWithParam<RecombineCase> {};

// Checks the entries directly after the cut, then widens the number range and recounts, so that
// the spans of both lineages can be checked against the breakpoint.
TEST_P(RecombineAlleleTest, MovesTheMaterialRightOfTheBreakpoint) {
  const RecombineCase& c = GetParam();
  ReferenceFragmentTable table;
  AlleleCounts counts = Load(table, 100, c.before);
  if (c.mode == GenealogyPhase::kOutgroup) {
    // Of the listed cases only the outgroup one needs this, as its negative entry sits in slot 2
    // behind an ingroup entry.
    table.SetFirstOutgroupFrag(2);
  }
  table.RecombineAllele(c.a1, c.a2, c.b, c.mode);
  EXPECT_EQ(Entries(table), c.after);
  EXPECT_EQ(table.VerifyFragments(), "");
  // The range handed to the recount has to cover the new number: in CutsAFragment hi goes from 3
  // to 4, and in the outgroup case lo goes from -1 to -2.
  counts.lo = std::min(counts.lo, c.a2);
  counts.hi = std::max(counts.hi, c.a2);
  table.RecountAlleles(GenealogyPhase::kAncestral, counts);
  EXPECT_EQ(table.Verify(), "");
  // a1 keeps its material up to b, a2 owns what lies above it.
  EXPECT_EQ(table.AllelePresence(c.a1), 1);
  EXPECT_LE(table.AlleleEnd(c.a1), c.b);
  // With the breakpoint at the end of the span, a2 receives nothing and has no start to check.
  if (table.AllelePresence(c.a2) == 1) {
    EXPECT_GE(table.AlleleStart(c.a2), c.b);
  }
}

// An entry that straddles the breakpoint is shortened in place and its upper part is appended,
// while an entry wholly above is only renumbered. In CutsAFragment with b = 30, 0-50 becomes 0-30
// plus an appended 30-50 for lineage 4, and 70-100 changes owner in its slot. A breakpoint in a
// gap or on a fragment start splits nothing, so no slot is added.
INSTANTIATE_TEST_SUITE_P(Cases, RecombineAlleleTest,
                         ::testing::Values(RecombineCase{"CutsAFragment",
                                                         GenealogyPhase::kIngroup,
                                                         {{3, 0, 50}, {3, 70, 100}, {1, 50, 70}},
                                                         3,
                                                         4,
                                                         30,
                                                         {{3, 0, 30}, {4, 70, 100}, {1, 50, 70}, {4, 30, 50}}},
                                           RecombineCase{"BreakpointInAGap",
                                                         GenealogyPhase::kIngroup,
                                                         {{3, 0, 50}, {3, 70, 100}, {1, 50, 70}},
                                                         3,
                                                         4,
                                                         60,
                                                         {{3, 0, 50}, {4, 70, 100}, {1, 50, 70}}},
                                           RecombineCase{"BreakpointAtAFragmentStart",
                                                         GenealogyPhase::kIngroup,
                                                         {{3, 0, 50}, {3, 50, 100}},
                                                         3,
                                                         1,
                                                         50,
                                                         {{3, 0, 50}, {1, 50, 100}}},
                                           RecombineCase{"BreakpointAtTheSpanEnd",
                                                         GenealogyPhase::kIngroup,
                                                         {{3, 0, 50}, {3, 70, 100}, {1, 50, 70}},
                                                         3,
                                                         4,
                                                         100,
                                                         {{3, 0, 50}, {3, 70, 100}, {1, 50, 70}}},
                                           RecombineCase{"OutgroupWalksItsOwnEntries",
                                                         GenealogyPhase::kOutgroup,
                                                         {{2, 0, 100}, {-1, 0, 100}},
                                                         -1,
                                                         -2,
                                                         40,
                                                         {{2, 0, 100}, {-1, 0, 40}, {-2, 40, 100}}}),
                         [](const ::testing::TestParamInfo<RecombineCase>& param) {
                           return std::string(param.param.name);
                         });

// Number 4 was handed out but owns no site, so the recount must drop it again and bring hi back
// from 4 to 3.
TEST(ReferenceFragmentTableTest, BreakpointAtTheSpanEndLeavesTheNewNumberAbsent) {
  ReferenceFragmentTable table;
  AlleleCounts counts = Load(table, 100, {{3, 0, 50}, {3, 70, 100}, {1, 50, 70}});
  table.RecombineAllele(3, 4, 100, GenealogyPhase::kIngroup);
  counts.hi = 4;  // the genealogy widens the range to the number it handed out
  table.CompactFragments();
  table.RecountAlleles(GenealogyPhase::kIngroup, counts);
  EXPECT_EQ(table.AllelePresence(4), 0);
  EXPECT_EQ(counts.k, 2);
  EXPECT_EQ(counts.hi, 3);
  // L depends on the span and not on the covered sites: lineage 3 reaches from 0 to 100 across its
  // gap and adds 99, and lineage 1 from 50 to 70 adds 19.
  EXPECT_EQ(counts.L, 99 + 19);
}

// Above the breakpoint the new lineage also takes over the outgroup copies that lineage 2 carried.
// With b = 5, sites 6, 9 and 10 change from 2 to 3, sites 1, 4 and 5 keep 2, and sites carried by
// -1 or already joined stay as they are.
TEST(ReferenceFragmentTableTest, AncestralRecombinationHandsTheOutgroupCarrierOn) {
  ReferenceFragmentTable table;
  Load(table, 10, {{2, 0, 10}, {-1, 0, 10}});
  table.SetFirstOutgroupFrag(2);
  const std::vector<AlleleNumber> carrier{0, 2, -1, 0, 2, 2, 2, -1, 0, 2, 2};
  for (LongInt s = 1; s <= 10; ++s) {
    table.SetSiteSp2Allele(s, carrier[static_cast<std::size_t>(s)]);
  }
  table.RecombineAllele(2, 3, 5, GenealogyPhase::kAncestral);
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{2, 0, 5}, {-1, 0, 10}, {3, 5, 10}}));
  const std::vector<AlleleNumber> carrierAfter{0, 2, -1, 0, 2, 2, 3, -1, 0, 3, 3};
  for (LongInt s = 1; s <= 10; ++s) {
    EXPECT_EQ(table.SiteSp2Allele(s), carrierAfter[static_cast<std::size_t>(s)]) << "site " << s;
  }
}

// Empty slots in a row, and one at the very end, must all be squeezed out without reordering the
// survivors.
TEST(ReferenceFragmentTableTest, CompactionKeepsTheOrderAndEmptiesTheTop) {
  ReferenceFragmentTable table;
  table.Prepare(10);
  for (const Entry& e : std::vector<Entry>{{5, 0, 10}, kEmpty, kEmpty, {7, 2, 3}, kEmpty}) {
    table.AppendFragment(e.a, e.start, e.end);
  }
  table.CompactFragments();
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{5, 0, 10}, {7, 2, 3}}));
  // Slots 3 to 5 were in use before compaction and slot 6 never was; all must read as empty.
  for (std::int64_t i = 3; i <= 6; ++i) {
    EXPECT_EQ(table.FragAllele(i), 0);
  }
  EXPECT_EQ(table.VerifyFragments(), "");
}

TEST(ReferenceFragmentTableTest, RecountRebuildsCountsForTheModeOnly) {
  ReferenceFragmentTable table;
  Load(table, 100, {{1, 40, 60}, {1, 0, 40}, {1, 60, 100}, {2, 0, 100}, {-4, 10, 20}, {-4, 50, 70}});
  // The ingroup recount clears the numbers in play before it (here 1..3),
  // counts the positive lineages and leaves -4 alone.
  table.AppendFragment(0, 0, 0);
  AlleleCounts ingroup{0, 0, 0, 1, 3};
  table.RecountAlleles(GenealogyPhase::kIngroup, ingroup);
  EXPECT_EQ(ingroup.k, 2);
  // M sums covered sites: the three pieces of lineage 1 give 20 + 40 + 40 and lineage 2 gives 100.
  EXPECT_EQ(ingroup.M, 200);
  EXPECT_EQ(ingroup.lo, 1);
  EXPECT_EQ(ingroup.hi, 2);
  EXPECT_EQ(ingroup.L, 99 + 99);
  EXPECT_EQ(table.AllelePresence(-4), 1);
  EXPECT_EQ(table.AlleleStart(-4), 10);
  EXPECT_EQ(table.AlleleEnd(-4), 70);

  AlleleCounts all{0, 0, 0, -4, 2};
  // The ancestral phase counts both signs. Lineage -4 adds 10 + 20 = 30 sites to M, while its span
  // from 10 to 70 adds 59 to L.
  table.RecountAlleles(GenealogyPhase::kAncestral, all);
  EXPECT_EQ(all.k, 3);
  EXPECT_EQ(all.M, 230);
  EXPECT_EQ(all.lo, -4);
  EXPECT_EQ(all.hi, 2);
  EXPECT_EQ(all.L, 99 + 99 + 59);
}

// Number 3 is free although 4 is taken, so the search has to fill gaps instead of returning one
// past the highest positive number.
TEST(ReferenceFragmentTableTest, FreeNumbersAreTheLowestOfEachSign) {
  ReferenceFragmentTable table;
  Load(table, 10, {{1, 0, 10}, {2, 0, 10}, {4, 0, 10}, {-1, 0, 5}, {-2, 5, 10}});
  EXPECT_EQ(table.LowestFreePositive(), 3);
  EXPECT_EQ(table.FirstFreeNegative(), -3);
}

TEST(ReferenceFragmentTableTest, TablesGrowBeyondTheirInitialCapacity) {
  // Starts far below the 11 entries and the numbers up to 6 that follow, so loading them forces
  // both tables to grow.
  ReferenceFragmentTable table(2, 1);
  table.Prepare(40);
  // Lineages 1..6 and -1..-5, each owning a stretch of the sequence.
  std::vector<Entry> entries;
  for (AlleleNumber a = 1; a <= 6; ++a) {
    entries.push_back({a, 0, 40});
  }
  for (AlleleNumber a = -1; a >= -5; --a) {
    // Cuts the 40 sites into five adjoining stretches of 8: lineage -1 gets 0-8 and lineage -5
    // gets 32-40.
    entries.push_back({a, (-a - 1) * 8, -a * 8});
  }
  AlleleCounts counts = Load(table, 40, entries);
  EXPECT_GE(table.FragmentCapacity(), 11);
  EXPECT_GE(table.NumberCapacity(), 6);
  EXPECT_EQ(table.Verify(), "");
  EXPECT_EQ(counts.k, 11);
  EXPECT_EQ(counts.lo, -5);
  EXPECT_EQ(counts.hi, 6);
  EXPECT_EQ(table.LowestFreePositive(), 7);
  EXPECT_EQ(table.FirstFreeNegative(), -6);
  // Asking for a free number must also make room for it, since the caller will use 7 as a new
  // lineage straight away.
  EXPECT_GE(table.NumberCapacity(), 7);
  // The spans survive the regrowth of the number range.
  EXPECT_EQ(table.AlleleStart(-5), 32);
  EXPECT_EQ(table.AlleleEnd(6), 40);
  table.RecombineAllele(6, 7, 20, GenealogyPhase::kIngroup);
  counts.hi = 7;
  table.RecountAlleles(GenealogyPhase::kAncestral, counts);
  EXPECT_EQ(table.Verify(), "");
  EXPECT_EQ(counts.hi, 7);
  EXPECT_EQ(table.AlleleStart(7), 20);
}

// Feeds the table inconsistent states and checks that the message names the problem. Each Load
// starts again from its own entries, so one defect does not carry over into the next check.
TEST(ReferenceFragmentTableTest, VerifyNamesBrokenInvariants) {
  ReferenceFragmentTable table;
  Load(table, 10, {{1, 0, 6}, {1, 5, 10}});
  // The entries 0-6 and 5-10 of the same lineage both claim site 6.
  EXPECT_NE(table.Verify().find("overlapping"), std::string::npos);

  Load(table, 10, {{1, 0, 6}});
  EXPECT_NE(table.Verify().find("site 7 lies in no fragment"), std::string::npos);

  Load(table, 10, {{1, 0, 10}});
  table.AppendFragment(2, 0, 10);  // not yet counted: the lineage table disagrees
  EXPECT_NE(table.Verify().find("absent"), std::string::npos);
  // The entries alone are still consistent, which shows that this narrower check does not consult
  // the lineage table.
  EXPECT_EQ(table.VerifyFragments(), "");

  Load(table, 10, {{1, 0, 10}, {-1, 0, 10}});
  table.SetFirstOutgroupFrag(2);
  // No entry belongs to lineage -2, so it cannot be the carrier of site 3.
  table.SetSiteSp2Allele(3, -2);
  EXPECT_NE(table.Verify().find("site 3"), std::string::npos);

  Load(table, 10, {{1, 0, 10}});
  // Only L is wrong: one lineage spanning 0 to 10 gives 9, not 8.
  AlleleCounts wrong{1, 8, 10, 1, 1};
  EXPECT_NE(table.VerifyCounts(GenealogyPhase::kIngroup, wrong), "");
}

}  // namespace
}  // namespace halvorn
