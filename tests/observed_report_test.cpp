/*
 * Checks the statistics of observed sites and the exact text of the report made from them. A
 * pattern of P and F letters becomes observed data through MakeData; the statistics tests pass
 * these straight to ComputeObservedStatistics, while the report tests send them through ReportOf,
 * which computes the statistics again, writes the report to a temporary file and reads it back.
 * The reports are compared as whole strings except in the last test, so a change of spacing, field
 * width or rounding fails as surely as a change of value.
 */
#include "observed/observed_report.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "observed/observed_data.h"
#include "observed/observed_statistics.h"

namespace halvorn {
namespace {

// Observed data as the reader leaves them: positions 10, 20, ... and the
// classes of the pattern, both indexed from 1.
ObservedData MakeData(const std::string& geneName, const std::string& pattern) {
  return ObservedDataFromPattern(pattern, 10, geneName);
}

// The report of these data as the output file holds it.
std::string ReportOf(const ObservedData& data) {
  // The process id and the test's name keep test processes that run side by side from sharing a
  // file. Calls within one test reuse the name, which works because each call removes its file
  // before it returns.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("halvorn_observed_report_" + std::to_string(::getpid()) + "_" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
  {
    OutputFile out;
    out.Create(path.string());
    WriteObservedReport(data, ComputeObservedStatistics(data), out);
    // Closing finishes the section under way, so the file must be closed before it is read below;
    // otherwise text could still be missing from it.
    out.Close();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

// The first pattern has 7 P and 8 F in blocks of 5, 8 and 2, hence 3 runs. The second has 8 P and
// 7 F with a change at every step, hence 15 runs. The window sizes 7 and 8 are enough for the
// G-tests to be done.
TEST(ObservedStatisticsTest, FifteenSiteExamples) {
  const ObservedStatistics blocks = ComputeObservedStatistics(MakeData("adh", "PPPPPFFFFFFFFPP"));
  EXPECT_EQ(blocks.NumRunsReal, 3);
  EXPECT_EQ(blocks.MinWindowSize, 7);
  EXPECT_EQ(blocks.MaxWindowSize, 8);
  EXPECT_TRUE(blocks.GTestsDone());
  EXPECT_EQ(blocks.MaxGWindowSize, 8);
  EXPECT_EQ(blocks.MaxAverageGWindowSize, 8);

  const ObservedStatistics alternating = ComputeObservedStatistics(MakeData("adh", "PFPFPFPFPFPFPFP"));
  EXPECT_EQ(alternating.NumRunsReal, 15);
  EXPECT_EQ(alternating.MaxGWindowSize, 7);
  EXPECT_EQ(alternating.MaxAverageGWindowSize, 7);
}

TEST(ObservedStatisticsTest, TiedLargestAverageKeepsTheSmallestSize) {
  // Sizes 7 and 9 tie bit for bit on the largest mean G.
  const ObservedStatistics statistics = ComputeObservedStatistics(MakeData("tie", "PPPPPFFFFFPPFPFF"));
  EXPECT_EQ(statistics.MinWindowSize, 7);
  EXPECT_EQ(statistics.MaxWindowSize, 9);
  // The size must move only on a strictly larger mean: here 7 and 9 reach the same value, and the
  // smaller one is expected.
  EXPECT_EQ(statistics.MaxAverageGWindowSize, 7);
}

// The Kolmogorov-Smirnov value can be checked by hand: after the five leading P, an even spread of
// 7 P over 15 sites would give 5 * 7 / 15 = 2.3333; the gap of 2.6667 divided by 15 is 0.177778.
// The space before that line's end and the two empty lines at the close belong to the format.
TEST(ObservedReportTest, BlocksExample) {
  EXPECT_EQ(ReportOf(MakeData("Adh region", "PPPPPFFFFFFFFPP")),
            "There are    3 runs in your data on Adh region.\n"
            "The Kolmogorov-Smirnov statistic is 0.177778. \n"
            "\n"
            "A window of    8 variable sites produces the largest average sliding G value.\n"
            "For a window size of    8 the average sliding G value is   5.9722.\n"
            "\n"
            "A window of    8 variable sites produces the largest maximum sliding G value.\n"
            "For a window size of    8 the maximum sliding G value is  20.7277.\n"
            "\n"
            "\n");
}

// An empty gene name leaves "on ." in the first line. The largest gap comes at the first site, 1 -
// 8 / 15 = 0.4667, which divided by 15 gives 0.031111.
TEST(ObservedReportTest, AlternatingExample) {
  EXPECT_EQ(ReportOf(MakeData("", "PFPFPFPFPFPFPFP")),
            "There are   15 runs in your data on .\n"
            "The Kolmogorov-Smirnov statistic is 0.031111. \n"
            "\n"
            "A window of    7 variable sites produces the largest average sliding G value.\n"
            "For a window size of    7 the average sliding G value is   0.3012.\n"
            "\n"
            "A window of    7 variable sites produces the largest maximum sliding G value.\n"
            "For a window size of    7 the maximum sliding G value is   0.5820.\n"
            "\n"
            "\n");
}

TEST(ObservedReportTest, WithoutGTestsNamesTheRarerClass) {
  struct Case {
    std::string pattern;
    const char* expected;
  };
  const Case cases[] = {
      // 11 and 11: one window size only; equal counts name the fixed differences.
      {std::string(11, 'P') + std::string(11, 'F'),
       "There are    2 runs in your data on g.\n"
       "The Kolmogorov-Smirnov statistic is 0.250000. \n"
       "\n"
       "With only 11 fixed differences you cannot do the sliding window G-tests.\n"},
      // 5 polymorphisms and 20 fixed differences: sizes 16 to 9.
      {std::string(5, 'P') + std::string(20, 'F'),
       "There are    2 runs in your data on g.\n"
       "The Kolmogorov-Smirnov statistic is 0.160000. \n"
       "\n"
       "With only  5 polymorphisms you cannot do the sliding window G-tests.\n"},
      // 20 polymorphisms and 5 fixed differences.
      {std::string(20, 'P') + std::string(5, 'F'),
       "There are    2 runs in your data on g.\n"
       "The Kolmogorov-Smirnov statistic is 0.160000. \n"
       "\n"
       "With only  5 fixed differences you cannot do the sliding window G-tests.\n"},
  };
  for (const Case& c : cases) {
    const ObservedData data = MakeData("g", c.pattern);
    const ObservedStatistics statistics = ComputeObservedStatistics(data);
    EXPECT_FALSE(statistics.GTestsDone()) << c.pattern;
    // Exact comparison with zero is meant: when the G-tests are not done, both maxima must stay at
    // zero and not hold a partial result.
    EXPECT_EQ(statistics.MaxGReal, 0.0L) << c.pattern;
    EXPECT_EQ(statistics.MaxAverageGReal, 0.0L) << c.pattern;
    EXPECT_EQ(ReportOf(data), c.expected) << c.pattern;
  }
}

TEST(ObservedReportTest, LongGeneNameAndManyRuns) {
  // A gene name of 250 characters is written whole; 2000 alternating sites
  // make a run count that fills its field.
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += i % 2 == 0 ? 'P' : 'F';
  const std::string gene(250, 'x');
  const std::string report = ReportOf(MakeData(gene, pattern));
  // Only the first line is compared, since the gene name and the run count both stand there. A
  // count of 2000 takes all four places, so no padding is left in front of it.
  EXPECT_EQ(report.substr(0, report.find('\n')), "There are 2000 runs in your data on " + gene + ".");
}

}  // namespace
}  // namespace halvorn
