#include "statistics/heterogeneity_statistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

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
  values_.clear();
  if (!windowTests_ || lastWindowSize_ < minWindowSize_ || numVarSites != numPoly + numFixed) return;

  // A window of w sites among these holds from max(0, w - numFixed) to
  // min(w, numPoly) polymorphisms; one row per size covers exactly those.
  rows_.assign(static_cast<std::size_t>(lastWindowSize_) + 1, SizeRow{});
  std::size_t total = 0;
  for (LongInt w = minWindowSize_; w <= lastWindowSize_; ++w) {
    total += static_cast<std::size_t>(std::min(w, numPoly) - std::max(0, w - numFixed) + 1);
  }
  values_.reserve(total);
  for (LongInt w = minWindowSize_; w <= lastWindowSize_; ++w) {
    const long double windows = static_cast<long double>(numVarSites + 1 - w);
    SizeRow& row = rows_[static_cast<std::size_t>(w)];
    row.Offset = values_.size();
    row.FirstCount = std::max(0, w - numFixed);
    for (LongInt a = row.FirstCount; a <= std::min(w, numPoly); ++a) {
      const long double g = WindowG(a, w, numPoly, numFixed);
      const long double share = g / windows;
      const double high = static_cast<double>(share);
      const double low = static_cast<double>(share - static_cast<long double>(high));
      const WindowValue value{g, high, low};
      // Exact unless the low part falls below the 64-bit reals' range (a
      // share under about 1e-290): then every table goes by the formula.
      if (value.Share() != share) return;
      values_.push_back(value);
    }
  }
  tablesFilled_ = true;
}

// The hot loop: the count slides from one window to the next and each window
// adds its share. The count moves by at most one from a window to the next,
// so the windows' counts fill the range between the smallest and the largest
// count, and the largest G of the size is the largest G of that range.
HeterogeneityStatistics::SizeTotals HeterogeneityStatistics::ScanSizeFromTable(const std::uint8_t* isPoly,
                                                                               LongInt w) const {
  const SizeRow& row = rows_[static_cast<std::size_t>(w)];
  const WindowValue* values = values_.data() + row.Offset;
  const LongInt windows = numVarSites_ + 1 - w;
  LongInt index = -row.FirstCount;  // polymorphisms in the window, less FirstCount
  for (LongInt i = 1; i <= w; ++i) index += isPoly[i];
  LongInt lowest = index;
  LongInt highest = index;
  SizeTotals totals;
  for (LongInt s = 1;; ++s) {
    totals.sum += values[index].Share();
    if (s == windows) break;
    index += isPoly[s + w] - isPoly[s];
    lowest = std::min(lowest, index);
    highest = std::max(highest, index);
  }
  for (LongInt i = lowest; i <= highest; ++i) {
    if (values[i].g > totals.largestG) totals.largestG = values[i].g;
  }
  return totals;
}

// Sizes w and w + 1 are scanned together, two independent sums side by
// side, so that the extended-precision additions of one overlap the other's;
// each size still adds its windows' shares in window order, so every sum is
// the one a scan of that size alone gives. Size w has one window more.
void HeterogeneityStatistics::ScanTwoSizesFromTable(const std::uint8_t* isPoly, LongInt w, SizeTotals& a,
                                                    SizeTotals& b) const {
  const SizeRow& rowA = rows_[static_cast<std::size_t>(w)];
  const SizeRow& rowB = rows_[static_cast<std::size_t>(w) + 1];
  const WindowValue* valuesA = values_.data() + rowA.Offset;
  const WindowValue* valuesB = values_.data() + rowB.Offset;
  LongInt count = 0;
  for (LongInt i = 1; i <= w; ++i) count += isPoly[i];
  LongInt indexA = count - rowA.FirstCount;
  LongInt indexB = count + isPoly[w + 1] - rowB.FirstCount;
  LongInt lowestA = indexA;
  LongInt highestA = indexA;
  LongInt lowestB = indexB;
  LongInt highestB = indexB;
  long double sumA = 0.0L;
  long double sumB = 0.0L;
  const LongInt windowsB = numVarSites_ - w;
  for (LongInt s = 1;; ++s) {
    sumA += valuesA[indexA].Share();
    sumB += valuesB[indexB].Share();
    const int leaving = isPoly[s];
    indexA += isPoly[s + w] - leaving;
    lowestA = std::min(lowestA, indexA);
    highestA = std::max(highestA, indexA);
    if (s == windowsB) break;
    indexB += isPoly[s + w + 1] - leaving;
    lowestB = std::min(lowestB, indexB);
    highestB = std::max(highestB, indexB);
  }
  sumA += valuesA[indexA].Share();  // size w's last window
  a.sum = sumA;
  b.sum = sumB;
  a.largestG = LargestG(valuesA, lowestA, highestA);
  b.largestG = LargestG(valuesB, lowestB, highestB);
}

long double HeterogeneityStatistics::LargestG(const WindowValue* values, LongInt lowest, LongInt highest) {
  long double largest = 0.0L;
  for (LongInt i = lowest; i <= highest; ++i) {
    if (values[i].g > largest) largest = values[i].g;
  }
  return largest;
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
  // whether the tables of Prepare cover every window of this table.
  result.NumRuns = 1;
  const long double sites = static_cast<long double>(numVarSites_);
  const long double evenShare = numVarSites_ > 0 ? static_cast<long double>(numPoly_) / sites : 0.0L;
  LongInt cumulative = 0;
  bool onlyZeroOrOne = true;
  for (LongInt i = 1; i <= numVarSites_; ++i) {
    const bool isPolymorphism = poly[i] != 0;
    if (poly[i] > 1) onlyZeroOrOne = false;
    if (i > 1 && isPolymorphism != (poly[i - 1] != 0)) ++result.NumRuns;
    if (isPolymorphism) ++cumulative;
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
    for (; w + 1 <= lastWindowSize_; w += 2) {
      SizeTotals a;
      SizeTotals b;
      ScanTwoSizesFromTable(poly, w, a, b);
      take(a, w);
      take(b, w + 1);
    }
    if (w == lastWindowSize_) take(ScanSizeFromTable(poly, w), w);
  } else {
    for (; w <= lastWindowSize_; ++w) take(ScanSizeByFormula(poly, w), w);
  }
  return result;
}

}  // namespace halvorn
