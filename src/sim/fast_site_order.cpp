/*
 * Sorts position and flag as pairs in a scratch table and copies them back only if all positions
 * differ; otherwise the input tables, still untouched, go to SortVariableSites.
 */
#include "sim/fast_site_order.h"

#include <algorithm>
#include <utility>

#include "sim/reference_site_placement.h"

namespace halvorn {

void FastSiteOrder::Sort(std::span<double> sitePosition, std::span<std::uint8_t> sitePoly, LongInt numSites) {
  // Entry 0 is unused, so fewer than three entries means at most one to sort.
  if (sitePosition.size() < 3) return;
  const std::size_t last = sitePosition.size() - 1;
  scratch_.resize(last);
  for (std::size_t i = 1; i <= last; ++i) scratch_[i - 1] = Entry{sitePosition[i], sitePoly[i]};
  std::sort(scratch_.begin(), scratch_.end(), [](const Entry& a, const Entry& b) { return a.position < b.position; });
  bool ties = false;
  // After sorting, equal positions are neighbours, so comparing adjacent pairs finds every tie.
  for (std::size_t i = 1; i < last; ++i) ties = ties || scratch_[i].position == scratch_[i - 1].position;
  if (!ties) {
    for (std::size_t i = 1; i <= last; ++i) {
      sitePosition[i] = scratch_[i - 1].position;
      sitePoly[i] = scratch_[i - 1].poly;
    }
    return;
  }
  // Equal positions: the selection sort itself decides their order.
  SortVariableSites(sitePosition, sitePoly, numSites);
}

}  // namespace halvorn
