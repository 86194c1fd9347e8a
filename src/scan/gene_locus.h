// Where a gene lies on its genome: its chromosome and its first and last
// base, 1-based and both included, as regions are written everywhere in
// Halvorn (chr2:1001-3400). Invariant: chromosome is not empty and
// 1 <= start <= end. A gene read out of a VCF always has one; an alignment
// has one when its line of the alignment list gives it.
#pragma once

#include <cstdint>
#include <string>

namespace halvorn {

struct GeneLocus {
  std::string chromosome;
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const GeneLocus&) const = default;
};

}  // namespace halvorn
