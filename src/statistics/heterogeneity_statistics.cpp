#include "statistics/heterogeneity_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "statistics/g_statistic.h"

namespace halvorn {

WindowSizeRange ComputeWindowSizeRange(LongInt numPoly, LongInt numFixed, LongInt numVarSites) {
  if (numPoly < 1 || numFixed < 1 || numPoly > kMaxVarSites || numFixed > kMaxVarSites) {
    throw std::invalid_argument("window sizes need 1 to " + std::to_string(kMaxVarSites) +
                                " polymorphisms and fixed differences, not " + std::to_string(numPoly) + " and " +
                                std::to_string(numFixed));
  }
  const SmallInt hi = GreaterInteger(static_cast<SmallInt>(numFixed), static_cast<SmallInt>(numPoly));
  const SmallInt lo = LesserInteger(static_cast<SmallInt>(numFixed), static_cast<SmallInt>(numPoly));
  const long double ratio = static_cast<long double>(hi) / static_cast<long double>(lo);
  // Ten or fewer of the rarer class get the narrower rule.
  const long double size = lo < 11 ? ratio * 3.0L + 3.99L : ratio * 5.0L + 5.99L;
  WindowSizeRange range;
  range.MinWindowSize = static_cast<LongInt>(RoundHalfEven(size));
  range.MaxWindowSize = numVarSites - range.MinWindowSize;
  return range;
}

bool FallsThenRises(std::span<const long double> values) {
  std::size_t i = 0;
  while (i + 1 < values.size() && values[i + 1] <= values[i]) ++i;
  while (i + 1 < values.size() && values[i + 1] >= values[i]) ++i;
  return i + 1 >= values.size();
}

long double LargestInRange(std::span<const long double> values, LongInt lowest, LongInt highest, bool fallsThenRises) {
  long double largest = 0.0L;
  if (lowest > highest) return largest;
  const auto at = [values](LongInt i) { return values[static_cast<std::size_t>(i)]; };
  if (fallsThenRises) {
    if (at(lowest) > largest) largest = at(lowest);
    if (at(highest) > largest) largest = at(highest);
    return largest;
  }
  for (LongInt i = lowest; i <= highest; ++i) {
    if (at(i) > largest) largest = at(i);
  }
  return largest;
}

void HeterogeneityStatistics::Prepare(LongInt numPoly, LongInt numFixed, LongInt numVarSites, LongInt minWindowSize,
                                      LongInt maxWindowSize) {
  if (numPoly < 0 || numFixed < 0 || numVarSites < 0 || numVarSites > kMaxVarSites) {
    throw std::invalid_argument("cannot compute statistics of " + std::to_string(numVarSites) + " sites with " +
                                std::to_string(numPoly) + " polymorphisms and " + std::to_string(numFixed) +
                                " fixed differences");
  }
  windowTests_ = minWindowSize < maxWindowSize;
  if (windowTests_ && minWindowSize < 1) {
    throw std::invalid_argument("the smallest window size must be at least 1, not " + std::to_string(minWindowSize));
  }
  numPoly_ = numPoly;
  numFixed_ = numFixed;
  numVarSites_ = numVarSites;
  minWindowSize_ = minWindowSize;
  lastWindowSize_ = windowTests_ ? std::min(maxWindowSize, numVarSites) : -1;
  tablesFilled_ = false;
  rows_.clear();
  shares_.clear();
  gs_.clear();
  if (!windowTests_ || lastWindowSize_ < minWindowSize_ || numVarSites != numPoly + numFixed) return;

  // A window of w sites among these holds from max(0, w - numFixed) to
  // min(w, numPoly) polymorphisms; one row per size covers exactly those.
  rows_.assign(static_cast<std::size_t>(lastWindowSize_) + 1, SizeRow{});
  std::size_t total = 0;
  for (LongInt w = minWindowSize_; w <= lastWindowSize_; ++w) {
    total += static_cast<std::size_t>(std::min(w, numPoly) - std::max(0, w - numFixed) + 1);
  }
  shares_.reserve(total);
  gs_.reserve(total);
  for (LongInt w = minWindowSize_; w <= lastWindowSize_; ++w) {
    const long double windows = static_cast<long double>(numVarSites + 1 - w);
    SizeRow& row = rows_[static_cast<std::size_t>(w)];
    row.Offset = shares_.size();
    row.FirstCount = std::max(0, w - numFixed);
    for (LongInt a = row.FirstCount; a <= std::min(w, numPoly); ++a) {
      const long double g = WindowG(a, w, numPoly, numFixed);
      const long double share = g / windows;
      const double high = static_cast<double>(share);
      const double low = static_cast<double>(share - static_cast<long double>(high));
      const ShareParts parts{high, low};
      // Exact unless the low part falls below the 64-bit reals' range (a
      // share under about 1e-290): then every table goes by the formula.
      if (parts.Share() != share) return;
      shares_.push_back(parts);
      gs_.push_back(g);
    }
    row.ValleyShaped = FallsThenRises(std::span<const long double>(gs_).subspan(row.Offset));
  }
  tablesFilled_ = true;
}

namespace {

#if defined(__SSE2__)
// The smallest and the largest of eight 16-bit counts at a time.
struct EightCountRange {
  __m128i lowest;
  __m128i highest;

  void Take(__m128i counts) {
    lowest = _mm_min_epi16(lowest, counts);
    highest = _mm_max_epi16(highest, counts);
  }
  // The smallest and the largest of all eight.
  std::pair<LongInt, LongInt> Reduce() const {
    __m128i low = lowest;
    __m128i high = highest;
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0x4e));  // swap the 64-bit halves
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, 0x4e));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0xb1));  // swap the 32-bit pairs
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, 0xb1));
    low = _mm_min_epi16(low, _mm_shufflelo_epi16(low, 0xb1));  // swap the 16-bit pairs
    high = _mm_max_epi16(high, _mm_shufflelo_epi16(high, 0xb1));
    return {static_cast<std::int16_t>(_mm_cvtsi128_si32(low)), static_cast<std::int16_t>(_mm_cvtsi128_si32(high))};
  }
};
#endif

// The smallest and the largest count of the windows of sizes w to
// w + kSizes - 1 (into lowest[k] and highest[k] for size w + k), a window's
// count being counts[s + size] - counts[s] for s from 0 to numVarSites -
// size. Where the processor has 128-bit integer vectors, eight windows of
// every size at a time, the sizes side by side; the last eight windows of
// each size close it (seeing windows again changes neither end).
template <int kSizes>
void CountRanges(const std::int16_t* counts, LongInt w, LongInt numVarSites, std::array<LongInt, kSizes>& lowest,
                 std::array<LongInt, kSizes>& highest) {
  const auto windowsOf = [numVarSites, w](std::size_t k) { return numVarSites + 1 - (w + static_cast<LongInt>(k)); };
#if defined(__SSE2__)
  const LongInt common = windowsOf(kSizes - 1);  // the windows of the largest size
  if (common >= 8) {
    const auto load = [counts](LongInt i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)); };
    EightCountRange ranges[kSizes];
    const __m128i first = load(0);
    for (std::size_t k = 0; k < kSizes; ++k) {
      ranges[k].lowest = _mm_sub_epi16(load(w + static_cast<LongInt>(k)), first);
      ranges[k].highest = ranges[k].lowest;
    }
    LongInt done = 8;  // windows of every size seen
    for (; done + 8 <= common; done += 8) {
      const __m128i before = load(done);
#pragma GCC unroll 4
      for (std::size_t k = 0; k < kSizes; ++k) {
        ranges[k].Take(_mm_sub_epi16(load(done + w + static_cast<LongInt>(k)), before));
      }
    }
    for (std::size_t k = 0; k < kSizes; ++k) {
      const auto take = [&](LongInt s) {
        ranges[k].Take(_mm_sub_epi16(load(s + w + static_cast<LongInt>(k)), load(s)));
      };
      LongInt s = done;
      for (; s + 8 <= windowsOf(k); s += 8) take(s);
      if (s < windowsOf(k)) take(windowsOf(k) - 8);
      std::tie(lowest[k], highest[k]) = ranges[k].Reduce();
    }
    return;
  }
#endif
  for (std::size_t k = 0; k < kSizes; ++k) {
    const LongInt size = w + static_cast<LongInt>(k);
    lowest[k] = counts[size] - counts[0];
    highest[k] = lowest[k];
    for (LongInt s = 1; s < windowsOf(k); ++s) {
      const LongInt inWindow = counts[s + size] - counts[s];
      lowest[k] = std::min(lowest[k], inWindow);
      highest[k] = std::max(highest[k], inWindow);
    }
  }
}

}  // namespace

// The count moves by at most one from a window to the next, so the windows'
// counts fill the range between the smallest and the largest. The G-values
// at the ends of that range are fetched ahead, while the sums are scanned:
// G rows are read at two places per size, rarely in cache.
template <int kSizes>
void HeterogeneityStatistics::VisitedCounts(const PrefixCounts& prefix, LongInt w, CountRangeOfSize* visited) const {
  std::array<LongInt, kSizes> lowest;
  std::array<LongInt, kSizes> highest;
  CountRanges<kSizes>(prefix.counts.data(), w, numVarSites_, lowest, highest);
  for (std::size_t k = 0; k < kSizes; ++k) {
    const SizeRow& row = rows_[static_cast<std::size_t>(w) + k];
    visited[k] = CountRangeOfSize{lowest[k] - row.FirstCount, highest[k] - row.FirstCount};
    __builtin_prefetch(gs_.data() + row.Offset + static_cast<std::size_t>(visited[k].lowest));
    __builtin_prefetch(gs_.data() + row.Offset + static_cast<std::size_t>(visited[k].highest));
  }
}

// The largest G of size w's windows is the largest G of the counts they
// visited.
long double HeterogeneityStatistics::LargestGFromTable(LongInt w, CountRangeOfSize visited) const {
  const SizeRow& row = rows_[static_cast<std::size_t>(w)];
  const auto entries = static_cast<std::size_t>(std::min(w, numPoly_) - row.FirstCount + 1);
  return LargestInRange(std::span<const long double>(gs_).subspan(row.Offset, entries), visited.lowest, visited.highest,
                        row.ValleyShaped);
}

// The base address may lie before the row (see ShareBase), where a pointer
// could not point; only the address of a share inside the row is made a
// pointer again, so the integer round trip is the point here.
long double HeterogeneityStatistics::ShareAt(std::uintptr_t address) {
  return reinterpret_cast<const ShareParts*>(address)->Share();  // NOLINT(performance-no-int-to-ptr)
}

// The address of size w's share for a window count of 0 (outside the row
// when FirstCount > 0): a window's share is at this plus its offset count.
std::uintptr_t HeterogeneityStatistics::ShareBase(LongInt w) const {
  const SizeRow& row = rows_[static_cast<std::size_t>(w)];
  return reinterpret_cast<std::uintptr_t>(shares_.data() + row.Offset) -
         static_cast<std::uintptr_t>(row.FirstCount) * sizeof(ShareParts);
}

// The hot loops: each window adds its share to its size's sum, in window
// order.
long double HeterogeneityStatistics::SumSizeFromTable(const PrefixCounts& prefix, LongInt w) const {
  const std::ptrdiff_t* offsets = prefix.offsets.data();
  const std::uintptr_t base = ShareBase(w);
  long double sum = 0.0L;
  for (LongInt s = 0; s <= numVarSites_ - w; ++s)
    sum += ShareAt(base + static_cast<std::uintptr_t>(offsets[s + w] - offsets[s]));
  return sum;
}

// Sizes w to w + 3 side by side, four independent sums, so that the
// extended-precision additions of one overlap the others'; each size still
// adds its windows' shares in window order, so every sum is the one a scan
// of that size alone gives. Size w + 3 has the fewest windows, size w three
// more.
void HeterogeneityStatistics::SumFourSizesFromTable(const PrefixCounts& prefix, LongInt w, long double* sums) const {
  const std::ptrdiff_t* offsets = prefix.offsets.data();
  const std::uintptr_t base0 = ShareBase(w);
  const std::uintptr_t base1 = ShareBase(w + 1);
  const std::uintptr_t base2 = ShareBase(w + 2);
  const std::uintptr_t base3 = ShareBase(w + 3);
  long double sum0 = 0.0L;
  long double sum1 = 0.0L;
  long double sum2 = 0.0L;
  long double sum3 = 0.0L;
  const LongInt last = numVarSites_ - w - 3;  // the last window of size w + 3 starts after site last
  for (LongInt s = 0; s <= last; ++s) {
    const std::ptrdiff_t before = offsets[s];
    sum0 += ShareAt(base0 + static_cast<std::uintptr_t>(offsets[s + w] - before));
    sum1 += ShareAt(base1 + static_cast<std::uintptr_t>(offsets[s + w + 1] - before));
    sum2 += ShareAt(base2 + static_cast<std::uintptr_t>(offsets[s + w + 2] - before));
    sum3 += ShareAt(base3 + static_cast<std::uintptr_t>(offsets[s + w + 3] - before));
  }
  // The last windows of the larger sizes, in window order.
  sum0 += ShareAt(base0 + static_cast<std::uintptr_t>(offsets[last + 1 + w] - offsets[last + 1]));
  sum0 += ShareAt(base0 + static_cast<std::uintptr_t>(offsets[last + 2 + w] - offsets[last + 2]));
  sum0 += ShareAt(base0 + static_cast<std::uintptr_t>(offsets[last + 3 + w] - offsets[last + 3]));
  sum1 += ShareAt(base1 + static_cast<std::uintptr_t>(offsets[last + 1 + w + 1] - offsets[last + 1]));
  sum1 += ShareAt(base1 + static_cast<std::uintptr_t>(offsets[last + 2 + w + 1] - offsets[last + 2]));
  sum2 += ShareAt(base2 + static_cast<std::uintptr_t>(offsets[last + 1 + w + 2] - offsets[last + 1]));
  sums[0] = sum0;
  sums[1] = sum1;
  sums[2] = sum2;
  sums[3] = sum3;
}

// Any table, the formula evaluated window by window.
HeterogeneityStatistics::SizeTotals HeterogeneityStatistics::ScanSizeByFormula(const std::uint8_t* isPoly,
                                                                               LongInt w) const {
  const LongInt windows = numVarSites_ + 1 - w;
  const long double divisor = static_cast<long double>(windows);
  LongInt a = 0;
  for (LongInt i = 1; i <= w; ++i) a += isPoly[i] != 0 ? 1 : 0;
  SizeTotals totals;
  for (LongInt s = 1;; ++s) {
    const long double g = WindowG(a, w, numPoly_, numFixed_);
    totals.sum += g / divisor;
    if (g > totals.largestG) totals.largestG = g;
    if (s == windows) break;
    a += (isPoly[s + w] != 0 ? 1 : 0) - (isPoly[s] != 0 ? 1 : 0);
  }
  return totals;
}

HeterogeneityResult HeterogeneityStatistics::Compute(std::span<const std::uint8_t> isPoly) const {
  if (isPoly.size() < static_cast<std::size_t>(numVarSites_) + 1) {
    throw std::invalid_argument("a table of " + std::to_string(numVarSites_) + " sites needs " +
                                std::to_string(numVarSites_ + 1) + " flags, not " + std::to_string(isPoly.size()));
  }
  const std::uint8_t* poly = isPoly.data();
  HeterogeneityResult result;

  // Runs and the Kolmogorov-Smirnov statistic in one pass; it also checks
  // whether the tables of Prepare cover every window of this table and
  // keeps the prefix counts that the scans by the tables read.
  result.NumRuns = 1;
  const long double sites = static_cast<long double>(numVarSites_);
  const long double evenShare = numVarSites_ > 0 ? static_cast<long double>(numPoly_) / sites : 0.0L;
  LongInt cumulative = 0;
  bool onlyZeroOrOne = true;
  PrefixCounts prefix;
  prefix.counts[0] = 0;
  prefix.offsets[0] = 0;
  for (LongInt i = 1; i <= numVarSites_; ++i) {
    const bool isPolymorphism = poly[i] != 0;
    if (poly[i] > 1) onlyZeroOrOne = false;
    if (i > 1 && isPolymorphism != (poly[i - 1] != 0)) ++result.NumRuns;
    if (isPolymorphism) ++cumulative;
    prefix.counts[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(cumulative);
    prefix.offsets[static_cast<std::size_t>(i)] =
        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(cumulative) * sizeof(ShareParts));
    const long double d =
        std::fabs(static_cast<long double>(cumulative) - evenShare * static_cast<long double>(i)) / sites;
    if (d > result.KS) result.KS = d;
  }

  if (!windowTests_) return result;
  const bool fromTable = tablesFilled_ && onlyZeroOrOne && cumulative == numPoly_;
  auto take = [&result](const SizeTotals& totals, LongInt w) {
    if (totals.largestG > result.MaxG) {
      result.MaxG = totals.largestG;
      result.MaxGWindowSize = static_cast<SmallInt>(w);
    }
    if (totals.sum > result.MaxAverageG) {
      result.MaxAverageG = totals.sum;
      result.MaxAverageGWindowSize = static_cast<SmallInt>(w);
    }
  };
  LongInt w = minWindowSize_;
  if (fromTable) {
    long double sums[4];
    CountRangeOfSize visited[4];
    for (; w + 3 <= lastWindowSize_; w += 4) {
      VisitedCounts<4>(prefix, w, visited);
      SumFourSizesFromTable(prefix, w, sums);
      for (LongInt k = 0; k < 4; ++k) take(SizeTotals{sums[k], LargestGFromTable(w + k, visited[k])}, w + k);
    }
    for (; w <= lastWindowSize_; ++w) {
      VisitedCounts<1>(prefix, w, visited);
      take(SizeTotals{SumSizeFromTable(prefix, w), LargestGFromTable(w, visited[0])}, w);
    }
  } else {
    for (; w <= lastWindowSize_; ++w) take(ScanSizeByFormula(poly, w), w);
  }
  return result;
}

}  // namespace halvorn
