// Sorting the replicate variable-site table by position, fast, with the
// exact outcome of the selection sort that the model prescribes.
//
// The model's sort picks, for i = 1, 2, ..., the first entry of the
// strictly smallest position among i..end and exchanges it with entry i. When
// no two positions are equal its outcome is the one sorted order, which any
// sort finds; with equal positions the exchanges can reorder equal entries,
// so then (in practice never: it needs two equal 32-bit draws on one site)
// the selection sort itself runs. The scratch table is reused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

class FastSiteOrder {
 public:
  // Sorts entries 1..size-1 of the two tables together (entry 0 unused).
  void Sort(std::span<double> sitePosition, std::span<std::uint8_t> sitePoly, LongInt numSites);

 private:
  struct Entry {
    double position;
    std::uint8_t poly;
  };
  std::vector<Entry> scratch_;
};

}  // namespace halvorn
