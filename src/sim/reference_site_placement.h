// Turning a genealogy's per-site records into weights, drawing sites by
// weight, and sorting the replicate variable-site table: the plain forms
// that the reference engine uses and that tests call directly.
//
// Tables are numbered from 1 with entry 0 in front (for the site records
// entry 0 is the running total before site 1 and is always 0). Every sum,
// difference and product is formed in extended precision and rounded once
// to a 64-bit real where a table entry is stored.
#pragma once

#include <cstdint>
#include <span>

#include "common/numeric_types.h"

namespace halvorn {

// For every site s = 1..size-1: polymorphism weight
// SitePolyTime[s] + SiteCoalesceTime[s]; fixed-difference weight
// (SiteFixedTime[s] - SiteCoalesceTime[s]) + SiteFixedTime[s] when the join
// came after the last recorded ingroup coalescence, else SiteFixedTime[s]
// unchanged. Then both tables become running totals (entry s = entry s +
// entry s-1). Entry 0 must be 0. Returns true when both totals (the last
// entries) are above 0, so that every placement draw finds a site.
bool TurnRecordsIntoRunningTotals(std::span<double> sitePolyTime, std::span<const double> siteCoalesceTime,
                                  std::span<double> siteFixedTime);

// The site s (1..size-1) with runningTotals[s-1] <= x < runningTotals[s],
// found by bisection; the totals must not decrease (weights are never
// negative), so at most one site matches. 0 when none does (x below entry 0
// or not below the last entry).
LongInt FindWeightedSite(std::span<const double> runningTotals, double x);

// Sorts entries 1..size-1 of the replicate table by position, moving
// position and flag together, by selection: for i = 1..size-2 the first
// entry among i..size-1 with the strictly smallest position (the minimum
// search starts from 2 * numSites) is exchanged with entry i. Equal
// positions are therefore taken in the order in which they stand at that
// step, which is not always their original order (an exchange can carry an
// entry past an equal one). A faster sort gives the same table whenever no
// two positions are equal.
void SortVariableSites(std::span<double> sitePosition, std::span<std::uint8_t> sitePoly, LongInt numSites);

}  // namespace halvorn
