/*
 * Follows simulated values on their way to the printed report. Each replicate adds to tail counts
 * and to a histogram of maximum G in bins of a tenth, critical values are read from that
 * histogram, and a GeneResult built from both is written to screen and file. The first tests check
 * the counting with small hand-made rows; the ReportTest cases compare the exact text and the
 * parameter chosen for the graph.
 */
#include "report/results_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session_harness.h"

namespace halvorn {
namespace {

// Starts from a row of zeros and adds, so a bin listed twice would hold the sum. A bin number is
// ten times the G value: bin 42 stands for 4.2.
MaxGHistogram RowWithBins(std::initializer_list<std::pair<int, LongInt>> bins) {
  MaxGHistogram row{};
  for (const auto& [bin, count] : bins) row[static_cast<std::size_t>(bin)] += count;
  return row;
}

TEST(CriticalBinsTest, SharesMustExceedTheLevel) {
  // 20 replicates: 19 at or below bin 30 make exactly 0.95, not above it.
  EXPECT_EQ(FindCriticalBins(RowWithBins({{10, 5}, {30, 14}, {75, 1}}), 20).p95, 75);
  // 100 replicates in bins 0..99: the 96th smallest and the largest.
  MaxGHistogram spread{};
  for (int b = 0; b < 100; ++b) spread[static_cast<std::size_t>(b)] = 1;
  const CriticalBins bins = FindCriticalBins(spread, 100);
  // Bins 0 to 94 hold 95 of 100 replicates, a share of exactly 0.95, so bin 95 is the first above
  // the level. In the same way bins 0 to 98 make exactly 0.99, which leaves bin 99 for p99.
  EXPECT_EQ(bins.p95, 95);
  EXPECT_EQ(bins.p99, 99);
  // One replicate: both values are its bin, also the top bin.
  const CriticalBins single = FindCriticalBins(RowWithBins({{1000, 1}}), 1);
  EXPECT_EQ(single.p95, 1000);
  EXPECT_EQ(single.p99, 1000);
}

// Index 3 is the parameter's slot in the tail counts, while the histogram row is passed
// separately. Both replicates go into the same counts, so the second group of checks sees running
// totals.
TEST(TailCountsTest, ToleranceRunsAndHistogram) {
  ObservedStatistics observed;
  observed.MaxGReal = 10.0L;
  observed.MaxAverageGReal = 0.0L;
  observed.NumRunsReal = 7;
  observed.KSReal = 0.2L;
  TailCounts counts;
  MaxGHistogram row{};
  // Equal values count (tolerance), an observed 0 needs a value above 0.
  CountReplicate({10.0L, 0.0L, 7, 0.2L}, observed, 3, counts, row);
  EXPECT_EQ(counts.MaxGTailCount[3], 1);
  EXPECT_EQ(counts.AvgGTailCount[3], 0);
  EXPECT_EQ(counts.RunsTailCount[3], 1);
  EXPECT_EQ(counts.KSTailCount[3], 1);
  CountReplicate({150.0L, 0.5L, 8, 0.1999L}, observed, 3, counts, row);
  EXPECT_EQ(counts.MaxGTailCount[3], 2);  // the tail test uses 150, not the cap
  EXPECT_EQ(counts.AvgGTailCount[3], 1);
  EXPECT_EQ(counts.RunsTailCount[3], 1);  // one run more does not count
  // 0.1999 misses the observed 0.2 by 0.0001, which is more than the tolerance forgives.
  EXPECT_EQ(counts.KSTailCount[3], 1);
  EXPECT_EQ(row[100], 1);
  EXPECT_EQ(row[1000], 1);
}

// The value is multiplied by ten, rounded and capped at 1000. So 0.25 becomes 2.5 and goes to the
// even 2, 99.95 becomes 999.5 and goes to the even 1000, and 150 would be 1500 but stays in the
// top bin.
TEST(TailCountsTest, BinsRoundToTheNearestTenthHalvesToEven) {
  EXPECT_EQ(MaxGBin(12.34L), 123);
  EXPECT_EQ(MaxGBin(12.36L), 124);
  EXPECT_EQ(MaxGBin(0.04L), 0);
  EXPECT_EQ(MaxGBin(0.25L), 2);
  EXPECT_EQ(MaxGBin(99.95L), 1000);
  EXPECT_EQ(MaxGBin(150.0L), 1000);
}

class ReportTest : public ::testing::Test {
 protected:
  // Recombination parameters are stored from index 1. With 20 replicates each one is worth 0.05 in
  // the printed shares. The window sizes differ, which keeps the G columns in use until a test
  // makes them equal.
  void SetUp() override {
    params_.IngroupName = "D. melanogaster";
    params_.OutgroupName = "D. simulans";
    params_.NumSequences = 12;
    params_.NumSites = 2400;
    params_.NumRecomb = 2;
    params_.RecombArray[1] = 0.0;
    params_.RecombArray[2] = 10.0;
    params_.NumReps = 20;
    observed_.GeneName = "Adh";
    observed_.NumPoly = 30;
    observed_.NumFixed = 25;
    stats_.NumRunsReal = 17;
    stats_.KSReal = 0.177778L;
    stats_.MinWindowSize = 11;
    stats_.MaxWindowSize = 44;
    stats_.MaxGReal = 20.7277L;
    stats_.MaxAverageGReal = 5.9722L;
    path_ = folder_ / "report.txt";
    output_.Create(path_.string());
  }

  // Opens the file by its path, so output_ has to be closed first for the text to be complete.
  std::string FileText() {
    std::ifstream file(path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The result of a run with these counts and histogram rows.
  GeneResult Result(const TailCounts& counts, const RunResults& results) {
    return MakeGeneResult(params_, observed_, stats_, counts, results, 1, StreamMode::kOneStream);
  }

  test_support::TempFolder folder_;  // one per test: ctest runs them at once
  RunParameters params_;
  ObservedData observed_;
  ObservedStatistics stats_;
  std::filesystem::path path_;
  std::istringstream in_;
  std::ostringstream screen_;
  // Built from in_ and screen_, so it must stay declared after them.
  Console console_{in_, screen_, false};
  OutputFile output_;
};

TEST_F(ReportTest, HeaderBlockAndObservedRowForms) {
  WriteHeaderBlock(params_, observed_, stats_, output_);
  // Changed only after the header is written: the file keeps the numeric row, while the row built
  // next has dashes for both G columns.
  stats_.MaxWindowSize = stats_.MinWindowSize;
  EXPECT_EQ(ObservedRow(stats_), "parameter   ------       17     0.177778  -------  ");
  output_.Close();
  EXPECT_EQ(FileText(),
            "\n"
            "Number of sequences from D. melanogaster:   12\n"
            "Outgroup species: D. simulans\n"
            "Length of Adh:  2400\n"
            "Number of polymorphisms:   30\n"
            "Number of fixed differences:   25\n"
            "Number of replicate simulations:    20\n"
            "\n"
            "Recomb.    max G >=    runs <=      K-S >=    avg. G >=\n"
            "parameter   20.7277      17       0.177778     5.9722\n");
}

TEST_F(ReportTest, ResultsRowsAndCriticalValues) {
  TailCounts counts;
  // The leading 0 in each list fills the unused slot 0. Dividing by 20 gives the rows below, so 1
  // prints as 0.0500 and 19 as 0.9500. The printed order is maximum G, runs, K-S, average G.
  counts.MaxGTailCount = {0, 1, 20};
  counts.RunsTailCount = {0, 2, 0};
  counts.KSTailCount = {0, 19, 5};
  counts.AvgGTailCount = {0, 0, 10};
  RunResults results;
  // In the first row bin 10 holds 19 of 20, exactly 0.95, so the critical value moves on to bin
  // 55, or 5.5. In the second, bins 30 and 55 together also hold 19, which pushes it to the top
  // bin, 100.0.
  results.MaxGCountArray[1] = RowWithBins({{10, 19}, {55, 1}});
  results.MaxGCountArray[2] = RowWithBins({{30, 10}, {55, 9}, {1000, 1}});
  const GeneResult result = Result(counts, results);
  WriteResultsRows(result, console_, output_);
  WriteCriticalValues(result, console_, output_);
  output_.Close();
  const std::string rows =
      "  0.00      0.0500      0.1000      0.9500      0.0000\n"
      " 10.00      1.0000      0.0000      0.2500      0.5000\n"
      "\n";
  const std::string table =
      "Recomb.       Maximum G critical values\n"
      "parameter         P<0.05    P<0.01\n"
      "  0.00              5.5       5.5\n"
      " 10.00            100.0     100.0\n";
  EXPECT_EQ(screen_.str(), rows + table);
  // The file gets two more line ends after the table than the screen does.
  EXPECT_EQ(FileText(), rows + table + "\n\n");
  // The second parameter is chosen because its critical value, 100.0, is larger than 5.5.
  EXPECT_EQ(result.graphParameter, 2);
  EXPECT_EQ(result.graphCriticalG, 100.0L);
  RunResults inputs;
  LoadGraphInputs(result, inputs);
  EXPECT_EQ(inputs.MaxGRecombIndex, 2);
  EXPECT_EQ(inputs.MaxGCritOverall, 100.0L);
  EXPECT_EQ(inputs.MaxGCountArray[2], results.MaxGCountArray[2]);
}

TEST_F(ReportTest, WithoutGTestsTheGColumnsAreDashedAndTheTableEmpty) {
  stats_.MaxWindowSize = stats_.MinWindowSize;
  params_.NumRecomb = 1;
  TailCounts counts;
  counts.RunsTailCount[1] = 4;
  counts.KSTailCount[1] = 20;
  RunResults results;
  // This row would give a critical value of 4.2 if G-tests were in use, so the empty table comes
  // from the equal window sizes and not from missing data.
  results.MaxGCountArray[1] = RowWithBins({{42, 20}});
  results.MaxGRecombIndex = 3;  // left over from an earlier run
  results.MaxGCritOverall = 1.5L;
  const GeneResult result = Result(counts, results);
  WriteResultsRows(result, console_, output_);
  WriteCriticalValues(result, console_, output_);
  LoadGraphInputs(result, results);
  output_.Close();
  EXPECT_EQ(screen_.str(),
            "  0.00    ------        0.2000      1.0000    ------  \n"
            "\n"
            "Recomb.       Maximum G critical values\n"
            "parameter         P<0.05    P<0.01\n");
  // Loading a result without a graph parameter must clear the old index and value, or a graph
  // would use those of the earlier run.
  EXPECT_EQ(results.MaxGRecombIndex, 0);
  EXPECT_EQ(results.MaxGCritOverall, 0.0L);
}

TEST_F(ReportTest, CriticalValuesOfZeroSetNoIndex) {
  RunResults results;
  results.MaxGCountArray[1] = RowWithBins({{0, 20}});
  results.MaxGCountArray[2] = RowWithBins({{0, 20}});
  const GeneResult result = Result({}, results);
  WriteCriticalValues(result, console_, output_);
  EXPECT_NE(screen_.str().find("  0.00              0.0       0.0\n 10.00              0.0       0.0\n"),
            std::string::npos)
      << screen_.str();
  // Index 0 means no parameter, since the parameters count from 1. A critical value must be above
  // zero to be chosen, though the table still prints the zeros.
  EXPECT_EQ(result.graphParameter, 0);
  EXPECT_EQ(result.graphCriticalG, 0.0L);
}

TEST_F(ReportTest, AnEqualLaterCriticalValueDoesNotMoveTheIndex) {
  RunResults results;
  results.MaxGCountArray[1] = RowWithBins({{42, 20}});
  results.MaxGCountArray[2] = RowWithBins({{42, 20}});
  const GeneResult result = Result({}, results);
  WriteCriticalValues(result, console_, output_);
  // Both rows give 4.2, and only a strictly larger value replaces the one already chosen.
  EXPECT_EQ(result.graphParameter, 1);
  EXPECT_EQ(result.graphCriticalG, 4.2L);
}

}  // namespace
}  // namespace halvorn
