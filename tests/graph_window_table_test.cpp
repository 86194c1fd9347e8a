#include "graph/window_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph_test_data.h"

namespace halvorn {
namespace {

using testdata::MakeHistogram;
using testdata::MakeObserved;

// Eight sites, three polymorphisms: the last two positions make the
// midpoints of the first window of 8 and 7 sites 300.5 and 300.0.
ObservedData EightSites() { return MakeObserved({120, 130, 140, 150, 160, 170, 480, 481}, "PPFPFFFF"); }

struct WindowLineCase {
  SmallInt w;
  LongInt s;
  bool withGValue;
  std::optional<long double> pValue;
  const char* expected;
};

TEST(WindowLineTest, WritesTheSavedFieldsInTheirWidths) {
  const ObservedData observed = EightSites();
  const WindowLineCase cases[] = {
      {8, 1, false, std::nullopt, "   1      120     300.5     481    0.375"},  // 3 of 8 polymorphisms
      {7, 1, false, std::nullopt, "   1      120     300.0     480    0.429"},
      {7, 2, true, 0.025L, "   2      130     305.5     481    0.286       2.209  0.025000"},
      {7, 1, true, std::nullopt, "   1      120     300.0     480    0.429       1.024         -"},
  };
  for (const WindowLineCase& c : cases) {
    const WindowNumbers window = MakeWindowNumbers(observed, c.w, c.s);
    EXPECT_EQ(WindowLine(window, c.withGValue, c.pValue), c.expected) << "w " << c.w << " s " << c.s;
  }
}

TEST(WindowNumbersTest, CountsThePolymorphismsOfItsOwnSites) {
  const ObservedData observed = EightSites();
  EXPECT_EQ(MakeWindowNumbers(observed, 8, 1).polyCount, 3);
  EXPECT_EQ(MakeWindowNumbers(observed, 2, 1).polyCount, 2);
  EXPECT_EQ(MakeWindowNumbers(observed, 2, 3).polyCount, 1);
  EXPECT_EQ(MakeWindowNumbers(observed, 1, 8).polyCount, 0);
  EXPECT_EQ(MakeWindowNumbers(observed, 1, 4).propPoly, 1.0f);
}

// Ten replicates in row 2: one in bin 0, two in bin 2, three in bin 3 and
// four in the top bin 1000. Row 1 holds another parameter's counts.
RunResults TenReplicates(SmallInt index) {
  RunResults results;
  results.MaxGCountArray[1] = MakeHistogram({{0, 10}});
  results.MaxGCountArray[2] = MakeHistogram({{0, 1}, {2, 2}, {3, 3}, {1000, 4}});
  results.MaxGRecombIndex = index;
  results.MaxGCritOverall = index == 0 ? 0.0L : 100.0L;
  return results;
}

TEST(WindowPValueTest, CountsTheReplicatesInHigherBins) {
  const RunResults results = TenReplicates(2);
  const struct {
    long double g;
    const char* expected;
  } cases[] = {
      {0.04L, "  0.900000"},   // bin 0
      {0.25L, "  0.700000"},   // 2.5 rounds to the even bin 2
      {0.3L, "  0.400000"},    // the replicates of its own bin are not more extreme
      {99.9L, "  0.400000"},   // bin 999 leaves the top bin above it
      {100.0L, "  0.000000"},  // the top bin: nothing lies higher
      {150.0L, "  0.000000"},  // beyond the top bin, limited to it
      {-3.93L, "  1.000000"},  // a negative bin sums no bin at all
  };
  for (const auto& c : cases) EXPECT_EQ(PValueField(WindowPValue(c.g, results, 10)), c.expected) << c.g;
}

TEST(WindowPValueTest, NoHistogramRowGivesADash) {
  const RunResults results = TenReplicates(0);
  EXPECT_FALSE(WindowPValue(1.0L, results, 10).has_value());
  EXPECT_EQ(PValueField(std::nullopt), "         -");
}

TEST(AllPossibleValuesLineTest, ListsCountsBeyondTheData) {
  // One polymorphism among twelve sites: two polymorphisms in a window of
  // twelve is more than the data hold, and its G comes out below 0.
  const ObservedData observed = MakeObserved({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "FFFFFPFFFFFF");
  const RunResults withRow = TenReplicates(2);
  const RunResults withoutRow = TenReplicates(0);
  EXPECT_EQ(AllPossibleValuesLine(0, 12, observed, withRow, 10), "  0.000       6.884     0.400000");
  EXPECT_EQ(AllPossibleValuesLine(2, 12, observed, withRow, 10), "  0.167      -3.929     1.000000");
  EXPECT_EQ(AllPossibleValuesLine(12, 12, observed, withRow, 10).substr(0, 7), "  1.000");
  EXPECT_EQ(AllPossibleValuesLine(0, 12, observed, withoutRow, 10), "  0.000       6.884            -");
}

}  // namespace
}  // namespace halvorn
