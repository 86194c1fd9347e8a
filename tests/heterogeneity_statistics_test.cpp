#include "statistics/heterogeneity_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/field_format.h"

namespace halvorn {
namespace {

// Flags indexed from 1 for a pattern such as "PPFFP" ('P' polymorphism).
std::vector<std::uint8_t> Flags(const std::string& pattern) {
  std::vector<std::uint8_t> flags(pattern.size() + 1, 0);
  for (std::size_t i = 0; i < pattern.size(); ++i) flags[i + 1] = pattern[i] == 'P' ? 1 : 0;
  return flags;
}

// A plain transcription of the definitions, written independently of the
// code under test: every window counted afresh, f * ln f and the G-value
// written out term by term.
long double PlainFlnf(long f) {
  if (f <= 0) return 0.0L;
  volatile long double stored = static_cast<long double>(f);  // never folded at compile time
  const long double x = stored;
  return std::log(x) * x;
}

long double PlainG(long a, long w, long numPoly, long numFixed) {
  const long b = w - a;
  const long c = numPoly - a;
  const long d = numFixed - b;
  long double g = PlainFlnf(a);
  g = g + PlainFlnf(b);
  g = g + PlainFlnf(c);
  g = g + PlainFlnf(d);
  g = g + PlainFlnf(a + b + c + d);
  g = g - PlainFlnf(a + b);
  g = g - PlainFlnf(c + d);
  g = g - PlainFlnf(a + c);
  g = g - PlainFlnf(b + d);
  return 2.0L * g;
}

struct PlainResult {
  HeterogeneityResult result;
  std::vector<long double> meanOfSize;  // indexed by window size
};

PlainResult PlainStatistics(const std::vector<std::uint8_t>& flags, long numPoly, long numFixed, long numVarSites,
                            long minWindowSize, long maxWindowSize) {
  PlainResult plain;
  HeterogeneityResult& r = plain.result;
  r.NumRuns = 1;
  for (long i = 1; i <= numVarSites - 1; ++i) {
    if ((flags[static_cast<std::size_t>(i + 1)] != 0) != (flags[static_cast<std::size_t>(i)] != 0)) ++r.NumRuns;
  }
  r.KS = 0.0L;
  for (long i = 1; i <= numVarSites; ++i) {
    long c = 0;
    for (long j = 1; j <= i; ++j) c += flags[static_cast<std::size_t>(j)] != 0 ? 1 : 0;
    const long double quotient = static_cast<long double>(numPoly) / static_cast<long double>(numVarSites);
    const long double product = quotient * static_cast<long double>(i);
    const long double difference = static_cast<long double>(c) - product;
    const long double d = std::fabs(difference) / static_cast<long double>(numVarSites);
    if (d > r.KS) r.KS = d;
  }
  if (!(minWindowSize < maxWindowSize)) return plain;
  plain.meanOfSize.assign(static_cast<std::size_t>(std::max(maxWindowSize, 0L)) + 1, 0.0L);
  for (long w = minWindowSize; w <= maxWindowSize; ++w) {
    long double sum = 0.0L;
    const long n = numVarSites + 1 - w;
    for (long s = 1; s <= n; ++s) {
      long a = 0;
      for (long i = s; i <= s + w - 1; ++i) a += flags[static_cast<std::size_t>(i)] != 0 ? 1 : 0;
      const long double g = PlainG(a, w, numPoly, numFixed);
      sum = sum + g / static_cast<long double>(n);
      if (g > r.MaxG) {
        r.MaxG = g;
        r.MaxGWindowSize = static_cast<SmallInt>(w);
      }
    }
    plain.meanOfSize[static_cast<std::size_t>(w)] = sum;
    if (sum > r.MaxAverageG) {
      r.MaxAverageG = sum;
      r.MaxAverageGWindowSize = static_cast<SmallInt>(w);
    }
  }
  return plain;
}

void ExpectSame(const HeterogeneityResult& actual, const HeterogeneityResult& expected, const std::string& what) {
  // Bit-identical, not close: the replicates are tested against the observed
  // values, so both must come out of the same arithmetic.
  EXPECT_EQ(actual.NumRuns, expected.NumRuns) << what;
  EXPECT_EQ(actual.KS, expected.KS) << what;
  EXPECT_EQ(actual.MaxG, expected.MaxG) << what;
  EXPECT_EQ(actual.MaxAverageG, expected.MaxAverageG) << what;
  EXPECT_EQ(actual.MaxGWindowSize, expected.MaxGWindowSize) << what;
  EXPECT_EQ(actual.MaxAverageGWindowSize, expected.MaxAverageGWindowSize) << what;
}

HeterogeneityResult ComputeFor(const std::string& pattern) {
  LongInt numPoly = 0;
  for (char site : pattern) numPoly += site == 'P' ? 1 : 0;
  const LongInt numVarSites = static_cast<LongInt>(pattern.size());
  const WindowSizeRange range = ComputeWindowSizeRange(numPoly, numVarSites - numPoly, numVarSites);
  HeterogeneityStatistics statistics;
  statistics.Prepare(numPoly, numVarSites - numPoly, numVarSites, range.MinWindowSize, range.MaxWindowSize);
  return statistics.Compute(Flags(pattern));
}

struct ExampleCase {
  const char* pattern;
  LongInt runs;
  const char* ks;  // 6 decimals
  LongInt minWindowSize;
  LongInt maxWindowSize;
  const char* maxG;  // 4 decimals
  SmallInt maxGSize;
  const char* maxAverageG;  // 4 decimals
  SmallInt maxAverageGSize;
};

TEST(HeterogeneityStatisticsTest, FifteenSiteExamples) {
  const ExampleCase cases[] = {
      {"PPPPPFFFFFFFFPP", 3, "0.177778", 7, 8, "20.7277", 8, "5.9722", 8},
      {"PFPFPFPFPFPFPFP", 15, "0.031111", 7, 8, "0.5820", 7, "0.3012", 7},
  };
  for (const ExampleCase& c : cases) {
    const std::string pattern = c.pattern;
    LongInt numPoly = 0;
    for (char site : pattern) numPoly += site == 'P' ? 1 : 0;
    const WindowSizeRange range = ComputeWindowSizeRange(numPoly, 15 - numPoly, 15);
    EXPECT_EQ(range.MinWindowSize, c.minWindowSize) << pattern;
    EXPECT_EQ(range.MaxWindowSize, c.maxWindowSize) << pattern;

    const HeterogeneityResult result = ComputeFor(pattern);
    EXPECT_EQ(result.NumRuns, c.runs) << pattern;
    EXPECT_EQ(FixedNotation(result.KS, 6, RealWidth::k80), c.ks) << pattern;
    EXPECT_EQ(FixedNotation(result.MaxG, 4, RealWidth::k80), c.maxG) << pattern;
    EXPECT_EQ(result.MaxGWindowSize, c.maxGSize) << pattern;
    EXPECT_EQ(FixedNotation(result.MaxAverageG, 4, RealWidth::k80), c.maxAverageG) << pattern;
    EXPECT_EQ(result.MaxAverageGWindowSize, c.maxAverageGSize) << pattern;
    ExpectSame(result, PlainStatistics(Flags(pattern), numPoly, 15 - numPoly, 15, 7, 8).result, pattern);
  }
  // The largest G of the first example is the window of the eight fixed
  // differences, and its deviation is reached at the fifth site.
  const HeterogeneityResult first = ComputeFor("PPPPPFFFFFFFFPP");
  const long double expectedMaxG = 2.0L * (15.0L * std::log(15.0L) - 7.0L * std::log(7.0L) - 8.0L * std::log(8.0L));
  EXPECT_LE(std::fabs(first.MaxG - expectedMaxG), 1e-15L) << static_cast<double>(first.MaxG);
  EXPECT_EQ(first.KS, std::fabs(5.0L - 7.0L / 15.0L * 5.0L) / 15.0L);
}

struct RangeCase {
  LongInt numPoly;
  LongInt numFixed;
  LongInt minWindowSize;
  LongInt maxWindowSize;
  bool gTests;
};

TEST(WindowSizeRangeTest, FollowsTheRarerClass) {
  const RangeCase cases[] = {
      {10, 10, 7, 13, true},
      {10, 20, 10, 20, true},
      {11, 11, 11, 11, false},
      {11, 12, 11, 12, true},
      {11, 22, 16, 17, true},
      {30, 45, 13, 62, true},
      {30, 8, 15, 23, true},
      {5, 20, 16, 9, false},
      {100, 1000, 56, 1044, true},
      {1, 1, 7, 2 - 7, false},
      {1, 1999, 6001, 2000 - 6001, false},  // the smallest classes
      {12, 11, 11, 12, true},
      {1000, 1000, 11, 1989, true},
  };
  for (const RangeCase& c : cases) {
    const WindowSizeRange range = ComputeWindowSizeRange(c.numPoly, c.numFixed, c.numPoly + c.numFixed);
    EXPECT_EQ(range.MinWindowSize, c.minWindowSize) << c.numPoly << ", " << c.numFixed;
    EXPECT_EQ(range.MaxWindowSize, c.maxWindowSize) << c.numPoly << ", " << c.numFixed;
    EXPECT_EQ(range.GTestsDone(), c.gTests) << c.numPoly << ", " << c.numFixed;
  }
  // Never below 7 for any pair of counts that the sites allow.
  for (LongInt poly = 1; poly < 2000; poly += 37) {
    for (LongInt fixed = 1; poly + fixed <= 2000; fixed += 41) {
      EXPECT_GE(ComputeWindowSizeRange(poly, fixed, poly + fixed).MinWindowSize, 7);
    }
  }
}

TEST(WindowSizeRangeTest, RefusesAClassWithoutSites) {
  EXPECT_THROW(ComputeWindowSizeRange(0, 5, 5), std::invalid_argument);
  EXPECT_THROW(ComputeWindowSizeRange(5, 0, 5), std::invalid_argument);
  EXPECT_THROW(ComputeWindowSizeRange(0, 0, 0), std::invalid_argument);
}

TEST(HeterogeneityStatisticsTest, WithoutWindowTestsOnlyRunsAndKs) {
  // 11 and 11: one window size, so no G-test and the window results stay 0.
  const std::string pattern = "PPPPPPPPPPPFFFFFFFFFFF";
  const HeterogeneityResult result = ComputeFor(pattern);
  EXPECT_EQ(result.NumRuns, 2);
  EXPECT_EQ(result.KS, 0.25L);
  EXPECT_EQ(result.MaxG, 0.0L);
  EXPECT_EQ(result.MaxAverageG, 0.0L);
  EXPECT_EQ(result.MaxGWindowSize, 0);
  EXPECT_EQ(result.MaxAverageGWindowSize, 0);
}

TEST(HeterogeneityStatisticsTest, TiedLargestAverageKeepsTheSmallestSize) {
  // Sizes 7 and 9 of this table have bit-identical means, the largest of the
  // range 7 to 9.
  const std::string pattern = "PPPPPFFFFFPPFPFF";
  const WindowSizeRange range = ComputeWindowSizeRange(8, 8, 16);
  ASSERT_EQ(range.MinWindowSize, 7);
  ASSERT_EQ(range.MaxWindowSize, 9);
  const PlainResult plain = PlainStatistics(Flags(pattern), 8, 8, 16, 7, 9);
  ASSERT_EQ(plain.meanOfSize[7], plain.meanOfSize[9]);
  ASSERT_GT(plain.meanOfSize[7], plain.meanOfSize[8]);

  const HeterogeneityResult result = ComputeFor(pattern);
  EXPECT_EQ(result.MaxAverageG, plain.meanOfSize[7]);
  EXPECT_EQ(result.MaxAverageGWindowSize, 7);
  ExpectSame(result, plain.result, pattern);
}

TEST(HeterogeneityStatisticsTest, OneBlockOfEachClassHasTwoRuns) {
  EXPECT_EQ(ComputeFor("PPPPPPPPPPFFFFFFFFFFFFFFFFFFFF").NumRuns, 2);
  EXPECT_EQ(ComputeFor("FFFFFFFFFFFFFFFFFFFFPPPPPPPPPP").NumRuns, 2);
}

// Random tables of every shape against the plain transcription, bit for bit.
// One object is prepared again and again, as a program of several runs does.
TEST(HeterogeneityStatisticsTest, AgreesWithThePlainDefinitionsOnRandomTables) {
  std::mt19937 random(20240611);
  HeterogeneityStatistics statistics;
  for (int trial = 0; trial < 400; ++trial) {
    const long numVarSites = std::uniform_int_distribution<long>(2, trial < 380 ? 80 : 300)(random);
    const long numPoly = std::uniform_int_distribution<long>(1, numVarSites - 1)(random);
    const long numFixed = numVarSites - numPoly;
    // Exactly numPoly polymorphisms in random order, clustered in some trials.
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(numVarSites) + 1, 0);
    for (long i = 1; i <= numPoly; ++i) flags[static_cast<std::size_t>(i)] = 1;
    std::shuffle(flags.begin() + 1, flags.end(), random);
    if (trial % 5 == 0) std::sort(flags.begin() + 1, flags.begin() + 1 + numVarSites / 2);

    long minWindowSize = 0;
    long maxWindowSize = 0;
    if (trial % 3 == 0) {  // any range, also single sizes and sizes without windows
      minWindowSize = std::uniform_int_distribution<long>(1, numVarSites)(random);
      maxWindowSize = minWindowSize + std::uniform_int_distribution<long>(0, numVarSites)(random);
    } else {
      const WindowSizeRange range = ComputeWindowSizeRange(
          static_cast<LongInt>(numPoly), static_cast<LongInt>(numFixed), static_cast<LongInt>(numVarSites));
      minWindowSize = range.MinWindowSize;
      maxWindowSize = range.MaxWindowSize;
      if (!range.GTestsDone() && numVarSites > 2) {  // force window tests on a range of their own
        minWindowSize = 1;
        maxWindowSize = numVarSites - 1;
      }
    }
    statistics.Prepare(static_cast<LongInt>(numPoly), static_cast<LongInt>(numFixed), static_cast<LongInt>(numVarSites),
                       static_cast<LongInt>(minWindowSize), static_cast<LongInt>(maxWindowSize));
    const std::string what = "trial " + std::to_string(trial);
    ExpectSame(statistics.Compute(flags),
               PlainStatistics(flags, numPoly, numFixed, numVarSites, minWindowSize, maxWindowSize).result, what);
    if (::testing::Test::HasFailure()) return;
  }
}

// Tables of up to the largest number of sites, with window sizes near both
// ends of the range and in the middle, so that counts, offsets and the
// number of sizes scanned side by side take their extreme values; any size
// range start and length (remainders of blocks of sizes included).
TEST(HeterogeneityStatisticsTest, AgreesWithThePlainDefinitionsOnTheLargestTables) {
  struct SizeCase {
    LongInt numPoly;
    LongInt numFixed;
    LongInt minWindowSize;
    LongInt maxWindowSize;
  };
  const SizeCase cases[] = {
      {1000, 1000, 1, 9},       {1000, 1000, 1987, 2000}, {1000, 1000, 995, 1006}, {200, 1800, 1990, 2005},
      {1800, 200, 3, 13},       {1999, 1, 1995, 2000},    {1, 1999, 1, 6},         {1, 1999, 1996, 2000},
      {1000, 1000, 1000, 1003}, {700, 1300, 1201, 1206},
  };
  std::mt19937 random(99);
  HeterogeneityStatistics statistics;
  for (const SizeCase& c : cases) {
    const LongInt numVarSites = c.numPoly + c.numFixed;
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(numVarSites) + 1, 0);
    for (LongInt i = 1; i <= c.numPoly; ++i) flags[static_cast<std::size_t>(i)] = 1;
    for (int clustered = 0; clustered < 2; ++clustered) {
      std::shuffle(flags.begin() + 1, flags.end(), random);
      if (clustered == 1) std::sort(flags.begin() + 1, flags.begin() + 1 + numVarSites / 3);
      statistics.Prepare(c.numPoly, c.numFixed, numVarSites, c.minWindowSize, c.maxWindowSize);
      const std::string what = std::to_string(c.numPoly) + " + " + std::to_string(c.numFixed) + ", sizes " +
                               std::to_string(c.minWindowSize) + " to " + std::to_string(c.maxWindowSize);
      ExpectSame(statistics.Compute(flags),
                 PlainStatistics(flags, c.numPoly, c.numFixed, numVarSites, c.minWindowSize, c.maxWindowSize).result,
                 what);
    }
  }
}

// The largest G of a window size comes from the ends of the range of counts
// its windows visited only when the G row first falls, then rises; any
// other row is read whole. The window G rows always have that shape, so the
// other path is checked here on rows built by hand.
TEST(HeterogeneityStatisticsTest, LargestInRangeReadsOnlyTheEndsOfRowsThatFallThenRise) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct RowCase {
    std::vector<long double> values;
    bool fallsThenRises;
  };
  const RowCase cases[] = {
      {{}, true},
      {{5.0L}, true},
      {{3.0L, 1.0L, 0.5L, 2.0L, 7.0L}, true},
      {{3.0L, 3.0L, 1.0L, 1.0L, 4.0L, 4.0L}, true},  // plateaus
      {{0.0L, 1.0L, 2.0L, 9.0L}, true},              // only rises
      {{9.0L, 2.0L, 1.0L, -0.0L}, true},             // only falls
      {{-2.0L, -3.0L, -1.0L}, true},                 // nothing above 0
      {{1.0L, 3.0L, 2.0L}, false},                   // a peak inside
      {{4.0L, 1.0L, 3.0L, 2.0L, 5.0L}, false},       // two valleys
      {{2.0L, 1.0L, nan, 3.0L}, false},
      {{nan, 1.0L}, false},
      {{0.5L, 0.25L, 1.5L, 1.25L}, false},  // falls again after rising
  };
  for (const RowCase& c : cases) {
    std::string what = "row";
    for (long double v : c.values) what += " " + std::to_string(static_cast<double>(v));
    EXPECT_EQ(FallsThenRises(c.values), c.fallsThenRises) << what;
    const auto size = static_cast<LongInt>(c.values.size());
    bool endsMiss = false;  // whether the ends alone would miss the largest of some range
    for (LongInt lowest = 0; lowest < size; ++lowest) {
      for (LongInt highest = lowest; highest < size; ++highest) {
        long double plain = 0.0L;
        for (LongInt i = lowest; i <= highest; ++i) {
          if (c.values[static_cast<std::size_t>(i)] > plain) plain = c.values[static_cast<std::size_t>(i)];
        }
        const long double largest = LargestInRange(c.values, lowest, highest, FallsThenRises(c.values));
        EXPECT_EQ(std::signbit(largest), std::signbit(plain)) << what << " from " << lowest << " to " << highest;
        EXPECT_EQ(largest, plain) << what << " from " << lowest << " to " << highest;
        if (LargestInRange(c.values, lowest, highest, true) != plain) endsMiss = true;
      }
    }
    // A row read whole where only its ends counted would give wrong values.
    const bool anyNan = std::any_of(c.values.begin(), c.values.end(), [](long double v) { return std::isnan(v); });
    if (!c.fallsThenRises && !anyNan) {
      EXPECT_TRUE(endsMiss) << what;
    }
  }
}

// Tables whose flags do not match the prepared counts (as the observed data
// would be with unclassified sites) take the formula window by window and
// must still give the plain values, never touch memory outside the table.
TEST(HeterogeneityStatisticsTest, TablesThatDoNotMatchTheCountsUseTheFormula) {
  std::mt19937 random(7);
  HeterogeneityStatistics statistics;
  for (int trial = 0; trial < 60; ++trial) {
    const long numVarSites = std::uniform_int_distribution<long>(10, 60)(random);
    const long numPoly = std::uniform_int_distribution<long>(1, numVarSites - 1)(random);
    // Some sites belong to neither class, or the flags hold more or fewer
    // polymorphisms than the counts say.
    const long numFixed = numVarSites - numPoly - (trial % 2 == 0 ? std::min(3L, numVarSites - numPoly - 1) : 0);
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(numVarSites) + 1, 0);
    for (std::size_t i = 1; i < flags.size(); ++i) flags[i] = std::bernoulli_distribution(0.4)(random) ? 1 : 0;
    if (trial % 7 == 0) flags[flags.size() - 1] = 2;  // any nonzero flag is a polymorphism
    statistics.Prepare(static_cast<LongInt>(numPoly), static_cast<LongInt>(numFixed), static_cast<LongInt>(numVarSites),
                       3, static_cast<LongInt>(numVarSites + 4));
    ExpectSame(statistics.Compute(flags),
               PlainStatistics(flags, numPoly, numFixed, numVarSites, 3, numVarSites + 4).result,
               "trial " + std::to_string(trial));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(HeterogeneityStatisticsTest, RefusesWhatItCannotCompute) {
  HeterogeneityStatistics statistics;
  EXPECT_THROW(statistics.Prepare(-1, 5, 4, 7, 8), std::invalid_argument);
  EXPECT_THROW(statistics.Prepare(1000, 1001, 2001, 7, 8), std::invalid_argument);
  EXPECT_THROW(statistics.Prepare(5, 5, 10, 0, 8), std::invalid_argument);
  statistics.Prepare(5, 5, 10, 3, 7);
  const std::vector<std::uint8_t> tooShort(10, 0);  // needs 11 entries: index 0 is unused
  EXPECT_THROW(statistics.Compute(tooShort), std::invalid_argument);
  // A table with room to spare reads only its first sites.
  std::vector<std::uint8_t> roomy = Flags("PPPPPFFFFF");
  const HeterogeneityResult exact = statistics.Compute(roomy);
  roomy.resize(2001, 1);
  ExpectSame(statistics.Compute(roomy), exact, "roomy");
}

}  // namespace
}  // namespace halvorn
