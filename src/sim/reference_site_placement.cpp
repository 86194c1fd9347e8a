/*
 * Turns per-site times into cumulative weights, picks a site from such totals by bisection, and
 * selection-sorts a table of positions and flags. The totals must be built before the search,
 * which relies on entries that never decrease.
 */
#include "sim/reference_site_placement.h"

#include <algorithm>
#include <utility>

namespace halvorn {

bool TurnRecordsIntoRunningTotals(std::span<double> sitePolyTime, std::span<const double> siteCoalesceTime,
                                  std::span<double> siteFixedTime) {
  // Entry 0 must exist, since size() - 1 would wrap on an empty span.
  const std::size_t last = sitePolyTime.size() - 1;
  for (std::size_t s = 1; s <= last; ++s) {
    sitePolyTime[s] = StoreSum(sitePolyTime[s], siteCoalesceTime[s]);
    if (siteFixedTime[s] > siteCoalesceTime[s]) {
      const long double fixed = siteFixedTime[s];
      // A join at 5 after a last coalescence at 3 weighs (5 - 3) + 5 = 7.
      siteFixedTime[s] = static_cast<double>((fixed - static_cast<long double>(siteCoalesceTime[s])) + fixed);
    }
  }
  for (std::size_t s = 1; s <= last; ++s) {
    sitePolyTime[s] = StoreSum(sitePolyTime[s], sitePolyTime[s - 1]);
    siteFixedTime[s] = StoreSum(siteFixedTime[s], siteFixedTime[s - 1]);
  }
  return sitePolyTime[last] > 0.0 && siteFixedTime[last] > 0.0;
}

// With totals 0, 2, 2, 5 an x of 2 gives site 3: site 2 has no weight and is passed over.
LongInt FindWeightedSite(std::span<const double> runningTotals, double x) {
  if (runningTotals.size() < 2) {
    return 0;
  }
  // The first site whose running total exceeds x.
  const auto found = std::upper_bound(runningTotals.begin() + 1, runningTotals.end(), x);
  if (found == runningTotals.end()) {
    return 0;
  }
  const auto s = found - runningTotals.begin();
  // Fails when x lies below entry 0, as the search starts at entry 1.
  if (!(runningTotals[static_cast<std::size_t>(s - 1)] <= x)) {
    return 0;
  }
  return static_cast<LongInt>(s);
}

void SortVariableSites(std::span<double> sitePosition, std::span<std::uint8_t> sitePoly, LongInt numSites) {
  if (sitePosition.size() < 3) {
    return;
  }
  const std::size_t last = sitePosition.size() - 1;
  for (std::size_t i = 1; i < last; ++i) {
    // If no position is below this bound, entry i stays in place.
    double smallest = static_cast<double>(2.0L * static_cast<long double>(numSites));
    std::size_t chosen = i;
    for (std::size_t j = i; j <= last; ++j) {
      if (sitePosition[j] < smallest) {
        smallest = sitePosition[j];
        chosen = j;
      }
    }
    std::swap(sitePosition[i], sitePosition[chosen]);
    std::swap(sitePoly[i], sitePoly[chosen]);
  }
}

}  // namespace halvorn
