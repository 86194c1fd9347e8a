// The building blocks of the fast engine against plain recomputations:
// the lineage index (presence, free numbers, the walk over running sums of
// links), the record runs, and the sort of the replicate table with equal
// positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "sim/fast_draw_rounding.h"
#include "sim/fast_lineage_index.h"
#include "sim/fast_running_totals.h"
#include "sim/fast_site_order.h"
#include "sim/fast_site_records.h"
#include "sim/reference_site_placement.h"

namespace halvorn {
namespace {

// The walk of the model over a map number -> links.
LongInt WalkToFirstReaching(const std::map<LongInt, std::int64_t>& links, double x) {
  std::int64_t running = 0;
  for (const auto& [number, l] : links) {
    running += l;
    if (static_cast<long double>(x) <= static_cast<long double>(running)) return number;
  }
  return 0;
}

TEST(FastLineageIndex, AgreesWithAPlainTableThroughGrowthAndReuse) {
  std::mt19937_64 g(5);
  FastLineageIndex index;
  for (int replicate = 0; replicate < 30; ++replicate) {
    index.Reset(replicate < 10 ? 4 : 40);
    std::map<LongInt, std::int64_t> plain;
    for (int step = 0; step < 400; ++step) {
      const int action = std::uniform_int_distribution<int>(0, 9)(g);
      const std::int64_t links = std::uniform_int_distribution<std::int64_t>(0, 6)(g);
      if (action < 5 || plain.size() < 2) {
        // Hand out a free number of either sign, as a recombination does.
        const bool positive = (action & 1) == 0;
        const LongInt number = positive ? index.LowestFreePositive() : index.HighestFreeNegative();
        LongInt expected = positive ? 1 : -1;
        while (plain.count(expected) != 0) expected += positive ? 1 : -1;
        ASSERT_EQ(number, expected);
        index.Add(number, links);
        plain[number] = links;
      } else {
        auto it = plain.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, plain.size() - 1)(g));
        if (action < 8) {
          index.Remove(it->first);
          plain.erase(it);
        } else {
          index.SetLinks(it->first, links);
          it->second = links;
        }
      }
      for (LongInt a = -static_cast<LongInt>(plain.size()) - 70; a <= static_cast<LongInt>(plain.size()) + 70; ++a) {
        ASSERT_EQ(index.IsPresent(a), plain.count(a) != 0) << a;
      }
      LongInt positives = 0;
      for (const auto& entry : plain) positives += entry.first > 0 ? 1 : 0;
      ASSERT_EQ(index.CountPositive(), positives);
      ASSERT_EQ(index.CountNegative(), static_cast<LongInt>(plain.size()) - positives);
      if (positives > 0) {
        ASSERT_EQ(index.HighestPositive(), plain.rbegin()->first);
        ASSERT_EQ(index.LowestPositive(), plain.upper_bound(0)->first);
      }
      if (positives < static_cast<LongInt>(plain.size())) {
        ASSERT_EQ(index.LowestNegative(), plain.begin()->first);
        ASSERT_EQ(index.HighestNegative(), std::prev(plain.lower_bound(0))->first);
      }
      std::int64_t total = 0;
      for (const auto& entry : plain) total += entry.second;
      // Every integer target, and reals just above and below each.
      for (std::int64_t target = 0; target <= total && !plain.empty(); ++target) {
        for (const double x : {static_cast<double>(target), std::nextafter(static_cast<double>(target), 1e9),
                               std::nextafter(static_cast<double>(target), -1.0)}) {
          if (x < 0.0 || x > static_cast<double>(total)) continue;
          ASSERT_EQ(index.FirstReaching(x), WalkToFirstReaching(plain, x)) << "x = " << x;
        }
      }
    }
  }
}

TEST(FastSiteRecords, AgreeWithSiteBySiteRecords) {
  std::mt19937_64 g(11);
  FastSiteRecords records;
  for (const LongInt sites : {2, 10, 63, 64, 65, 200, 5000}) {
    for (int replicate = 0; replicate < 5; ++replicate) {
      records.Reset(sites);
      const std::size_t tableSize = static_cast<std::size_t>(sites) + 1;
      std::vector<double> poly(tableSize, 0.0), coalesce(tableSize, 0.0), fixed(tableSize, 0.0);
      std::vector<bool> joined(tableSize, false);
      std::vector<LongInt> boundaries = {0, sites};
      std::uniform_int_distribution<LongInt> position(1, sites - 1);
      for (int step = 1; step <= 300; ++step) {
        if (step % 3 != 0 && sites > 2) {
          const LongInt b = position(g);
          records.Split(b);
          boundaries.push_back(b);
          continue;
        }
        // Records over a stretch between two boundaries.
        std::uniform_int_distribution<std::size_t> pick(0, boundaries.size() - 1);
        LongInt from = boundaries[pick(g)];
        LongInt to = boundaries[pick(g)];
        if (from > to) std::swap(from, to);
        const double t = 0.001 * step + 1.0 / 3.0;
        const int kind = step % 9;
        for (LongInt s = from + 1; s <= to; ++s) {
          const auto i = static_cast<std::size_t>(s);
          const bool coalescence = kind == 0 || (kind == 3 && !joined[i]);
          if (coalescence) {
            poly[i] = static_cast<double>(static_cast<long double>(poly[i]) + t);
            coalesce[i] = t;
          } else if (kind == 6) {
            fixed[i] = t;
            joined[i] = true;
          }
        }
        if (kind == 0) records.RecordCoalescence(from, to, t);
        if (kind == 3) records.RecordAncestralMeeting(from, to, t);
        if (kind == 6) records.RecordJoin(from, to, t);
      }
      std::vector<double> p(tableSize, 0.0), c(tableSize, 0.0), f(tableSize, 0.0);
      records.WriteSites(p, c, f);
      ASSERT_EQ(p, poly);
      ASSERT_EQ(c, coalesce);
      ASSERT_EQ(f, fixed);
    }
  }
}

// Running totals by pieces against the site-by-site sums, over weights that
// provoke every rounding case: ties at the 64-bit rounding (a weight with
// exactly half a unit of the total below it), weights far below the total's
// unit, zero weights, and long stretches crossing many binades.
TEST(FastRunningTotals, EqualTheSiteBySiteSums) {
  std::mt19937_64 g(17);
  FastRunningTotals totals;
  for (int trial = 0; trial < 3000; ++trial) {
    totals.Reset();
    std::vector<double> expected(1, 0.0);
    const int stretches = std::uniform_int_distribution<int>(1, 12)(g);
    for (int k = 0; k < stretches; ++k) {
      const LongInt count = std::uniform_int_distribution<LongInt>(1, trial % 10 == 0 ? 50000 : 300)(g);
      double w = 0.0;
      switch (std::uniform_int_distribution<int>(0, 5)(g)) {
        case 0:
          w = 0.0;
          break;
        case 1:  // a short binary fraction: exact sums, then ties
          w = std::ldexp(static_cast<double>(std::uniform_int_distribution<int>(1, 7)(g)),
                         std::uniform_int_distribution<int>(-60, 2)(g));
          break;
        case 2: {  // half a unit of the current total, plus or minus a little
          const double t = expected.back() > 0.0 ? expected.back() : 1.0;
          int e = 0;
          std::frexp(t, &e);
          w = std::ldexp(1.0, e - 54) * std::uniform_int_distribution<int>(1, 5)(g);
          break;
        }
        case 3:  // tiny against the total
          w = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(g),
                         std::uniform_int_distribution<int>(-70, -40)(g));
          break;
        default:
          w = std::uniform_real_distribution<double>(0.0, 3.0)(g);
          break;
      }
      totals.Append(count, w);
      for (LongInt i = 0; i < count; ++i) {
        expected.push_back(
            static_cast<double>(static_cast<long double>(w) + static_cast<long double>(expected.back())));
      }
    }
    std::vector<double> actual(expected.size(), 0.0);
    ASSERT_EQ(totals.Sites() + 1, static_cast<LongInt>(expected.size()));
    totals.WriteSites(actual);
    for (std::size_t s = 1; s < expected.size(); ++s) {
      ASSERT_EQ(actual[s], expected[s]) << "trial " << trial << " site " << s;
    }
    ASSERT_EQ(totals.Total(), expected.back());
    // Every site found back from draws at, just below and just above totals.
    if (!(expected.back() > 0.0)) continue;
    for (int draw = 0; draw < 200; ++draw) {
      const std::size_t s = std::uniform_int_distribution<std::size_t>(0, expected.size() - 1)(g);
      for (const double x : {expected[s], std::nextafter(expected[s], 0.0), std::nextafter(expected[s], 1e300),
                             std::uniform_real_distribution<double>(0.0, expected.back())(g)}) {
        if (!(x >= 0.0 && x < expected.back())) continue;
        const auto found = std::upper_bound(expected.begin() + 1, expected.end(), x) - expected.begin();
        ASSERT_EQ(totals.FindSite(x), static_cast<LongInt>(found)) << "trial " << trial << " x " << x;
      }
    }
  }
}

// Equal positions: the selection sort can carry an entry past an equal
// one, and the fast sort must do the same.
TEST(FastSiteOrder, MatchesTheSelectionSortAlsoWithEqualPositions) {
  std::mt19937_64 g(3);
  FastSiteOrder order;
  // The example of three entries: 5 (flag 1), 5 (flag 0), 3.
  {
    std::vector<double> position = {0.0, 5.5, 5.5, 3.25};
    std::vector<std::uint8_t> poly = {0, 1, 0, 1};
    order.Sort(position, poly, 10);
    EXPECT_EQ(position, (std::vector<double>{0.0, 3.25, 5.5, 5.5}));
    EXPECT_EQ(poly, (std::vector<std::uint8_t>{0, 1, 0, 1}));
  }
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 40)(g);
    const int distinct = trial % 2 == 0 ? 4 : 1000000;
    std::vector<double> position(size + 1, 0.0);
    std::vector<std::uint8_t> poly(size + 1, 0);
    for (std::size_t i = 1; i <= size; ++i) {
      position[i] = 1.0 + std::uniform_int_distribution<int>(0, distinct)(g) / 8.0;
      poly[i] = static_cast<std::uint8_t>(g() & 1U);
    }
    std::vector<double> expectedPosition = position;
    std::vector<std::uint8_t> expectedPoly = poly;
    SortVariableSites(expectedPosition, expectedPoly, 200000);
    order.Sort(position, poly, 200000);
    ASSERT_EQ(position, expectedPosition);
    ASSERT_EQ(poly, expectedPoly);
  }
}

// The integer roundings of draws against the extended-precision rounding,
// on random draws and on the draws that land exactly on a half.
TEST(FastDrawRounding, EqualsRoundingTheExtendedProduct) {
  std::mt19937_64 g(9);
  const long double scale = RandomStream::kTwoToMinus32;
  for (int trial = 0; trial < 200000; ++trial) {
    const std::int64_t m = trial % 7 == 0 ? std::int64_t{1} << std::uniform_int_distribution<int>(0, 30)(g)
                                          : std::uniform_int_distribution<std::int64_t>(0, 60000)(g);
    std::uint64_t r = g() & 0xffffffffU;
    if (trial % 5 == 0 && m > 0) {
      // A draw for which u * m is a whole number plus a half (or as near as
      // 32 bits allow).
      const std::uint64_t k = std::uniform_int_distribution<std::uint64_t>(0, static_cast<std::uint64_t>(m) - 1)(g);
      r = static_cast<std::uint64_t>(((2 * k + 1) << 31) / static_cast<std::uint64_t>(m));
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(r);
    const long double u = static_cast<long double>(r) * scale;
    ASSERT_EQ(RoundBitsTimes(bits, m), RoundHalfEven(u * static_cast<long double>(m))) << r << " " << m;
    const std::int64_t lo = std::uniform_int_distribution<std::int64_t>(-3000, 3000)(g);
    const std::int64_t width = std::max<std::int64_t>(1, m % 7000);
    ASSERT_EQ(RoundBitsInRange(bits, width, lo),
              RoundHalfEven(u * static_cast<long double>(width) + static_cast<long double>(lo) - 0.5L))
        << r << " " << width << " " << lo;
  }
  // u * width a whole number: u * width + lo - 0.5 is a half.
  for (std::int64_t width = 1; width <= 4096; width *= 2) {
    for (std::int64_t k = 0; k < width; ++k) {
      const std::uint64_t r = (static_cast<std::uint64_t>(k) << 32) / static_cast<std::uint64_t>(width);
      const long double u = static_cast<long double>(r) * scale;
      for (const std::int64_t lo : {-7, -2, 1, 4}) {
        ASSERT_EQ(RoundBitsInRange(static_cast<std::uint32_t>(r), width, lo),
                  RoundHalfEven(u * static_cast<long double>(width) + static_cast<long double>(lo) - 0.5L));
      }
    }
  }
  // u = 0: lo - 0.5 goes to the even neighbour, which can be lo - 1.
  EXPECT_EQ(RoundBitsInRange(0, 5, 1), 0);
  EXPECT_EQ(RoundBitsInRange(0, 5, 2), 2);
  EXPECT_EQ(RoundBitsInRange(0, 5, -3), -4);
  // u = 1/2: halves go to the even neighbour.
  EXPECT_EQ(RoundBitsTimes(std::uint32_t{1} << 31, 3), 2);
  EXPECT_EQ(RoundBitsTimes(std::uint32_t{1} << 31, 5), 2);
}

}  // namespace
}  // namespace halvorn
