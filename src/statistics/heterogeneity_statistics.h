// The four heterogeneity statistics of an ordered table of variable sites:
// the number of runs, the Kolmogorov-Smirnov statistic, and the sliding-window
// G-tests summarised as the largest G of any window and the largest mean G
// of one window size. One implementation serves the observed data and every
// simulated replicate, so that equal tables give bit-identical values.
//
// A table is a span of flags indexed 1..numVarSites (index 0 is unused and
// never read): nonzero for a polymorphism, 0 for any other site. Everything
// is computed in extended precision in one fixed order of operations; maxima
// start at 0 and are replaced only by a strictly larger value, so on ties the
// first in loop order stands (the smaller window size).
//
// HeterogeneityStatistics is prepared once per run with the counts and the
// window-size range; Prepare allocates all it needs, and Compute allocates
// nothing. When the table holds exactly numPoly polymorphisms among
// numPoly + numFixed == numVarSites sites (every replicate, and the observed
// data as the reader delivers them), the window values come from tables
// filled once by Prepare with WindowG itself, so every value is the one the
// formula gives; any other table is evaluated by the formula window by window.
// With the tables, the largest G of a size is read from the ends of the range
// of counts its windows visited when that size's G row falls then rises
// (checked once by Prepare), from the whole range otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

// The most variable sites a table may hold: the observed data and every
// replicate are at most this long.
inline constexpr LongInt kMaxVarSites = 2000;

// The window sizes tested. Window G-tests are done only when
// MinWindowSize < MaxWindowSize; MaxWindowSize may be below MinWindowSize,
// even negative.
struct WindowSizeRange {
  LongInt MinWindowSize = 0;
  LongInt MaxWindowSize = 0;

  bool GTestsDone() const { return MinWindowSize < MaxWindowSize; }
};

// The window sizes for numPoly polymorphisms and numFixed fixed differences
// among numVarSites sites: with hi and lo the larger and the smaller count,
// MinWindowSize = hi/lo * 5 + 5.99 rounded (hi/lo * 3 + 3.99 when lo < 11),
// MaxWindowSize = numVarSites - MinWindowSize. Needs 1 <= numPoly, numFixed
// <= kMaxVarSites (throws std::invalid_argument otherwise: the rule divides
// by the rarer count).
WindowSizeRange ComputeWindowSizeRange(LongInt numPoly, LongInt numFixed, LongInt numVarSites);

// The statistics of one table. The window results and their sizes are 0 when
// no G-test is done.
struct HeterogeneityResult {
  LongInt NumRuns = 0;
  long double KS = 0.0L;
  long double MaxG = 0.0L;
  long double MaxAverageG = 0.0L;
  SmallInt MaxGWindowSize = 0;         // the size that gave MaxG
  SmallInt MaxAverageGWindowSize = 0;  // the size that gave MaxAverageG
};

// Whether the values first never rise and then never fall (either part may
// be empty; a NaN fails). For such values the largest over any range of
// indices is at one of the range's ends. Every window G table is of this
// shape in exact arithmetic (G is convex in the count); the tables check it
// once per size rather than rely on it.
bool FallsThenRises(std::span<const long double> values);

// The largest of 0 and values[lowest..highest], compared strictly in index
// order, so a tie keeps the first and no value at or below 0 counts. With
// fallsThenRises (the values have that shape) only the two ends are read.
long double LargestInRange(std::span<const long double> values, LongInt lowest, LongInt highest, bool fallsThenRises);

class HeterogeneityStatistics {
 public:
  // Sets the counts and the window sizes of every table computed after it.
  // Needs numPoly, numFixed >= 0, 0 <= numVarSites <= kMaxVarSites and, when
  // minWindowSize < maxWindowSize, minWindowSize >= 1 (throws
  // std::invalid_argument otherwise). Window sizes above numVarSites have no
  // windows and never change a result.
  void Prepare(LongInt numPoly, LongInt numFixed, LongInt numVarSites, LongInt minWindowSize, LongInt maxWindowSize);

  // The statistics of isPoly[1..numVarSites]; isPoly must hold at least
  // numVarSites + 1 entries (throws std::invalid_argument otherwise).
  HeterogeneityResult Compute(std::span<const std::uint8_t> isPoly) const;

 private:
  // A window's share WindowG(a, w) / n of its size's mean, n the number of
  // windows of size w, held as two 64-bit reals whose sum in extended
  // precision is the share exactly (the high part is the share rounded to 64
  // bits, the low part the rest, at most 12 bits): two 64-bit loads and an
  // exact addition are cheaper than one 80-bit load.
  struct ShareParts {
    double high;
    double low;

    long double Share() const { return static_cast<long double>(high) + static_cast<long double>(low); }
  };

  // Size w's values for a from FirstCount to the largest count a window of w
  // sites can hold, at Offset in shares_ and gs_. ValleyShaped: the G-values
  // first never rise, then never fall, so the largest G over any range of
  // counts is at one of its ends.
  struct SizeRow {
    std::size_t Offset = 0;
    LongInt FirstCount = 0;
    bool ValleyShaped = false;
  };

  // Sum of the windows' shares (the mean G of the size, accumulated window by
  // window) and the largest G of the size.
  struct SizeTotals {
    long double sum = 0.0L;
    long double largestG = 0.0L;
  };

  // The prefix counts of one table: counts[i] the polymorphisms among sites
  // 1..i, offsets[i] the same in bytes of ShareParts. A window's count is the
  // difference of two of them.
  struct PrefixCounts {
    static_assert(kMaxVarSites <= 32767, "16-bit counts");
    std::array<std::int16_t, static_cast<std::size_t>(kMaxVarSites) + 1> counts;
    std::array<std::ptrdiff_t, static_cast<std::size_t>(kMaxVarSites) + 1> offsets;
  };

  // The address of size w's share of a window count of 0, and the share at
  // an address.
  std::uintptr_t ShareBase(LongInt w) const;
  static long double ShareAt(std::uintptr_t address);
  // The sums of the shares of sizes w to w + 3 (into sums[0..3]) in one pass.
  void SumFourSizesFromTable(const PrefixCounts& prefix, LongInt w, long double* sums) const;
  long double SumSizeFromTable(const PrefixCounts& prefix, LongInt w) const;
  // The smallest and largest count of size w's windows, less FirstCount.
  struct CountRangeOfSize {
    LongInt lowest = 0;
    LongInt highest = 0;
  };
  // Those of sizes w to w + kSizes - 1, into visited[0..kSizes - 1].
  template <int kSizes>
  void VisitedCounts(const PrefixCounts& prefix, LongInt w, CountRangeOfSize* visited) const;
  // The largest G of size w's windows, which visited those counts.
  long double LargestGFromTable(LongInt w, CountRangeOfSize visited) const;
  SizeTotals ScanSizeByFormula(const std::uint8_t* isPoly, LongInt w) const;

  LongInt numPoly_ = 0;
  LongInt numFixed_ = 0;
  LongInt numVarSites_ = 0;
  LongInt minWindowSize_ = 0;
  LongInt lastWindowSize_ = -1;  // the largest size in the range that has windows
  bool windowTests_ = false;
  bool tablesFilled_ = false;  // numVarSites == numPoly + numFixed
  std::vector<SizeRow> rows_;  // indexed by window size
  std::vector<ShareParts> shares_;
  std::vector<long double> gs_;
};

}  // namespace halvorn
