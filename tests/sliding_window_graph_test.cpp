/*
 * Runs DoGraph on a small fixed data set and compares everything it writes, on the screen and to
 * the output file, line by line with text held in constants. The builders at the top supply the
 * observed sites, the statistics and a made-up run of 40 replicates. DoGraphTest::Run feeds them
 * to DoGraph with a scripted answer and hands back both texts, which SplitLines cuts up and
 * ExpectSameLines checks. Sites, histograms and expected text depend on each other, so changing a
 * position or a count means working out the plots and tables again.
 */
#include "graph/sliding_window_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "graph_test_data.h"

namespace halvorn {
namespace {

using Lines = std::vector<std::string>;

// Compared character for character, including the space at its end. Screen() puts it ahead of each
// expected plot.
constexpr const char* kSaveQuestion = "Would you like to save the numbers used in the graph? Enter \"y\" or \"n\": ";

// Fifteen sites: five polymorphisms, eight fixed differences, two
// polymorphisms; windows from 7 sites on have G-values.
ObservedData FifteenSites() {
  // The letters pair with the positions one to one, so both lists need 15 entries. With the fixed
  // differences in one block, the proportion of polymorphisms falls and rises again as the window
  // moves: for 8 sites it goes from 5/8 in the first window to 0/8 in the sixth and 2/8 in the
  // last.
  return testdata::MakeObserved({12, 62, 130, 200, 260, 330, 410, 480, 560, 640, 700, 790, 880, 1000, 1200},
                                "PPPPPFFFFFFFFPP");
}

// Only the smallest size decides here whether G-values appear: a window of 3 sites gets none,
// while one of 15 gets them although it exceeds MaxWindowSize.
ObservedStatistics FifteenSitesStatistics() {
  ObservedStatistics stats;
  stats.MinWindowSize = 7;
  stats.MaxWindowSize = 8;
  return stats;
}

// A run of 40 replicates whose second parameter has the larger critical
// value, 8.3 (39 of 40 replicates at or below bin 83).
RunResults FortyReplicates(bool criticalValueSet) {
  RunResults results;
  // Parameter 1 has every replicate in bin 0. Reading P-values from this histogram by mistake
  // would give 0 in every row, so the expected tables also check that the parameter in
  // MaxGRecombIndex is the one used.
  results.MaxGCountArray[1] = testdata::MakeHistogram({{0, 40}});
  // Bins are tenths of G, and the expected P is the share of replicates strictly above the bin
  // nearest to G. G 0.582 goes to bin 6, leaving 3 + 4 + 4 + 23 + 1 = 35 of 40, or 0.875; G 0.537
  // goes to bin 5, leaving 38 of 40, or 0.95. The bins 6, 34, 60 and 83 lie at or just above
  // G-values in the tables, so truncating instead of rounding, or counting the bin itself, would
  // change the printed numbers.
  results.MaxGCountArray[2] = testdata::MakeHistogram({{0, 2}, {6, 3}, {15, 3}, {34, 4}, {60, 4}, {83, 23}, {150, 1}});
  // Without this the histograms are still filled in, but there is no critical value to draw or to
  // choose a parameter by. The expected output then has no significance rows and a dash for each
  // P-value.
  if (criticalValueSet) {
    results.MaxGCritOverall = 8.3L;
    results.MaxGRecombIndex = 2;
  }
  return results;
}

// The text split into its lines; every line must end with a line feed.
Lines SplitLines(const std::string& text) {
  // Empty text gives no lines at all, which is what kNothingSaved stands for. A line feed at the
  // very end does not add an empty line, while two in a row do: "a\n\nb\n" gives "a", "" and "b".
  Lines lines;
  std::string::size_type begin = 0;
  while (begin < text.size()) {
    const auto end = text.find('\n', begin);
    if (end == std::string::npos) {
      // The failure is recorded without ending the test, and the unfinished piece is left out of
      // the result, so the comparison that follows reports a missing line as well.
      ADD_FAILURE() << "unfinished last line: \"" << text.substr(begin) << "\"";
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    // Steps over the line feed itself; without the + 1 the next search would find the same one
    // again and the loop would not end.
    begin = end + 1;
  }
  return lines;
}

// Compares the lines both sides have before the counts, so output that is too short or too long
// still shows where it first departs from the expected text. The checks do not stop at the first
// difference, and line numbers in the messages start at 1.
void ExpectSameLines(const Lines& actual, const Lines& expected, const std::string& what) {
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << what << ", line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size()) << what;
}

// The expected file when the answer is not a yes: the file exists but holds no bytes.
const Lines kNothingSaved{};

// Each plot below starts after its first empty line, which ends the line of
// the question. Windows of 8 sites: the significance rows are 18 (7 of 8,
// G 14.70) and 2 (1 of 8, G 8.96), the first counts from the expected 4
// whose G reaches 8.3.
const Lines kPlotEight = {
    "",
    "     1.00 |-----------------------------------------------------------|",
    "          |                                                           |",
    "          |...........................................................| P<0.05",
    "          |                                                           |",
    "     0.80 |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.60 |           X                                               |",
    "poly      |                                                           |",
    "          |               X                                           |",
    "          |                                                           |",
    "     0.40 |                  X                                        |",
    "          |                                                           |",
    "          |                                                           |",
    "          |                     X                   X                 |",
    "     0.20 |                                                           |",
    "          |                                                           |",
    "          |.........................X........X........................| P<0.05",
    "          |                                                           |",
    "     0.00 |-----------------------------X-----------------------------|",
    "          12       210       408       606       804      1002      1200    ",
    "                              Midpoint of sliding window",
    "",
};

// The same windows without significance rows, when no critical value was set.
const Lines kPlotEightNoCritical = {
    "",
    "     1.00 |-----------------------------------------------------------|",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.80 |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.60 |           X                                               |",
    "poly      |                                                           |",
    "          |               X                                           |",
    "          |                                                           |",
    "     0.40 |                  X                                        |",
    "          |                                                           |",
    "          |                                                           |",
    "          |                     X                   X                 |",
    "     0.20 |                                                           |",
    "          |                                                           |",
    "          |                         X        X                        |",
    "          |                                                           |",
    "     0.00 |-----------------------------X-----------------------------|",
    "          12       210       408       606       804      1002      1200    ",
    "                              Midpoint of sliding window",
    "",
};

// Windows of 3 sites: no significance rows. The window from 560 to 700 has
// midpoint 630, and 630 / 1200 * 60 comes out just below 31.5 in extended
// precision: column 31.
const Lines kPlotSmall = {
    "",
    "     1.00 |---X--X--X-------------------------------------------------|",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.80 |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "          |            X                                      X       |",
    "     0.60 |                                                           |",
    "poly      |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.40 |                                                           |",
    "          |                X                           X              |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.20 |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.00 |-------------------X---X---X--X----X---X-------------------|",
    "          12       210       408       606       804      1002      1200    ",
    "                              Midpoint of sliding window",
    "",
};

// The one window of all 15 sites.
const Lines kPlotWhole = {
    "",
    "     1.00 |-----------------------------------------------------------|",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.80 |                                                           |",
    "          |...........................................................| P<0.05",
    "          |                                                           |",
    "          |                                                           |",
    "     0.60 |                                                           |",
    "poly      |                                                           |",
    "          |                                                           |",
    "          |                             X                             |",
    "     0.40 |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "          |...........................................................| P<0.05",
    "     0.20 |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "          |                                                           |",
    "     0.00 |-----------------------------------------------------------|",
    "          12       210       408       606       804      1002      1200    ",
    "                              Midpoint of sliding window",
    "",
};

// Fifteen sites give 15 - 8 + 1 = 8 windows. The first covers positions 12 to 480, so its midpoint
// is (12 + 480) / 2 = 246.0; 5 of its 8 sites are polymorphic, and those 5 and 3 against the 2 and
// 5 outside the window give G 1.767. The second table has one row for each possible count from 0
// to 8, whether or not a window has it.
const Lines kFileEight = {
    "",
    "",
    "===========Sliding window of   8 variable sites.========",
    "",
    "        Start  Midpoint    End  prop. poly.   G-value   P-value",
    "   1       12     246.0     480    0.625       1.767  0.800000",
    "   2       62     311.0     560    0.500       0.077  0.950000",
    "   3      130     385.0     640    0.375       0.582  0.875000",
    "   4      200     450.0     700    0.250       3.355  0.700000",
    "   5      260     525.0     790    0.125       8.958  0.025000",
    "   6      330     605.0     880    0.000      20.728  0.000000",
    "   7      410     705.0    1000    0.125       8.958  0.025000",
    "   8      480     840.0    1200    0.250       3.355  0.700000",
    "",
    "",
    "All possible G-values and P-values for a window of   8 variable sites.",
    "",
    "prop. poly.   G-value   P-value",
    "  0.000      20.728     0.000000",
    "  0.125       8.958     0.025000",
    "  0.250       3.355     0.700000",
    "  0.375       0.582     0.875000",
    "  0.500       0.077     0.950000",
    "  0.625       1.767     0.800000",
    "  0.750       5.989     0.600000",
    "  0.875      14.699     0.025000",
    "  1.000      26.756     0.000000",
};

// The same G-values as in kFileEight, since G comes from the sites alone. Only the P-values need
// the replicates, and they become dashes in both tables.
const Lines kFileEightNoCritical = {
    "",
    "",
    "===========Sliding window of   8 variable sites.========",
    "",
    "        Start  Midpoint    End  prop. poly.   G-value   P-value",
    "   1       12     246.0     480    0.625       1.767         -",
    "   2       62     311.0     560    0.500       0.077         -",
    "   3      130     385.0     640    0.375       0.582         -",
    "   4      200     450.0     700    0.250       3.355         -",
    "   5      260     525.0     790    0.125       8.958         -",
    "   6      330     605.0     880    0.000      20.728         -",
    "   7      410     705.0    1000    0.125       8.958         -",
    "   8      480     840.0    1200    0.250       3.355         -",
    "",
    "",
    "All possible G-values and P-values for a window of   8 variable sites.",
    "",
    "prop. poly.   G-value   P-value",
    "  0.000      20.728            -",
    "  0.125       8.958            -",
    "  0.250       3.355            -",
    "  0.375       0.582            -",
    "  0.500       0.077            -",
    "  0.625       1.767            -",
    "  0.750       5.989            -",
    "  0.875      14.699            -",
    "  1.000      26.756            -",
};

// With 3 sites, below the smallest size of 7, the notice replaces the G and P columns and the
// table of all possible values is left out, although a critical value is set. The column header
// keeps the space after "poly.", which the comparison requires. There are 15 - 3 + 1 = 13 windows.
const Lines kFileSmall = {
    "",
    "",
    "===========Sliding window of   3 variable sites.========",
    "",
    "Your graph window size is too small for me to calculate G-values.",
    "",
    "        Start  Midpoint    End  prop. poly. ",
    "   1       12      71.0     130    1.000",
    "   2       62     131.0     200    1.000",
    "   3      130     195.0     260    1.000",
    "   4      200     265.0     330    0.667",
    "   5      260     335.0     410    0.333",
    "   6      330     405.0     480    0.000",
    "   7      410     485.0     560    0.000",
    "   8      480     560.0     640    0.000",
    "   9      560     630.0     700    0.000",
    "  10      640     715.0     790    0.000",
    "  11      700     790.0     880    0.000",
    "  12      790     895.0    1000    0.333",
    "  13      880    1040.0    1200    0.667",
};

// Its table is proportional: the G-value is 0 up to the rounding of the
// extended sums (written with the sign of that remainder) and lies in bin 0,
// so P is the share
// of replicates above bin 0; so are a = 7 and a = 8 in the table of all values.
const Lines kFileWhole = {
    "",
    "",
    "===========Sliding window of  15 variable sites.========",
    "",
    "        Start  Midpoint    End  prop. poly.   G-value   P-value",
    "   1       12     606.0    1200    0.467       0.000  0.950000",
    "",
    "",
    "All possible G-values and P-values for a window of  15 variable sites.",
    "",
    "prop. poly.   G-value   P-value",
    "  0.000      47.970     0.000000",
    "  0.067      34.881     0.000000",
    "  0.133      25.042     0.000000",
    "  0.200      16.806     0.000000",
    "  0.267       9.922     0.025000",
    "  0.333       4.405     0.700000",
    "  0.400       0.537     0.950000",
    "  0.467       0.000     0.950000",
    "  0.533       0.000     0.950000",
    "  0.600       3.310     0.800000",
    "  0.667       8.224     0.600000",
    "  0.733      14.421     0.025000",
    "  0.800      21.810     0.000000",
    "  0.867      30.449     0.000000",
    "  0.933      40.623     0.000000",
    "  1.000      53.999     0.000000",
};

// Gives each test its own output file and removes it afterwards. Run may be called several times
// in one test, and the calls then share that file.
class DoGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps tests that run at the same time from writing to one
    // another's file.
    path_ = ::testing::TempDir() + "halvorn_graph_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            ".txt";
  }
  // Runs after a failed test too. The result of the removal is ignored, so a file that was never
  // created does no harm.
  void TearDown() override { std::remove(path_.c_str()); }

  // Runs one graph with the given answer lines; returns the screen and the file.
  std::pair<std::string, std::string> Run(SmallInt w, const std::string& answers, bool criticalValueSet = true) {
    // The answers string stands for the whole of the input: "\n" is an answer with nothing in it,
    // while "" is the end of input.
    std::istringstream in(answers);
    std::ostringstream screen;
    Console console(in, screen, false);
    {
      // The output lives in its own block and is closed before the file is read back, so no text
      // is still waiting in a buffer. If DoGraph throws, Close and the reading are skipped and the
      // exception goes on to the test.
      OutputFile output;
      output.Create(path_);
      // The 40 is the number of replicates P-values are divided by, and must equal the sum of the
      // counts in FortyReplicates: 38 replicates above the bin print as 0.950000.
      DoGraph(w, FifteenSites(), FifteenSitesStatistics(), FortyReplicates(criticalValueSet), 40, console, output);
      output.Close();
    }
    // Binary mode keeps the line ends as they were written, so the comparison sees the file's real
    // bytes.
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream content;
    // For an empty file this inserts nothing and sets the stream's fail bit, but content.str()
    // still returns "", which is the result wanted when nothing was saved.
    content << file.rdbuf();
    return {screen.str(), content.str()};
  }

  std::string path_;
};

// The expected screen is the question followed directly by the plot; the answer does not appear in
// it. The plot is the same whether or not the numbers are saved.
Lines Screen(const Lines& plot) {
  Lines lines{kSaveQuestion};
  lines.insert(lines.end(), plot.begin(), plot.end());
  return lines;
}

// Pairs each kind of answer with window sizes below, at and above the range in the statistics. A
// first letter of lower-case "y" is enough to save, as "yes please" shows, while "Y" and an empty
// line do not. A case that expects an empty file follows one that saved to the same path, so it
// also checks that Create discards the earlier contents.
TEST_F(DoGraphTest, WholeGraphsLineForLine) {
  const struct {
    const char* what;
    SmallInt w;
    const char* answers;
    bool criticalValueSet;
    // References, so the long expected texts are not copied into the table; they refer to
    // constants that live for the whole program.
    const Lines& plot;
    const Lines& file;
  } cases[] = {
      {"w 8, saved", 8, "y\n", true, kPlotEight, kFileEight},
      {"w 8, upper-case Y does not save", 8, "Y\n", true, kPlotEight, kNothingSaved},
      {"w 8, no critical value", 8, "y\n", false, kPlotEightNoCritical, kFileEightNoCritical},
      {"w 3 below the smallest size, yes saves", 3, "yes please\n", true, kPlotSmall, kFileSmall},
      {"w 3, an empty line does not save", 3, "\n", true, kPlotSmall, kNothingSaved},
      {"w of all sites: one window", 15, "y\n", true, kPlotWhole, kFileWhole},
  };
  for (const auto& c : cases) {
    const auto [screen, file] = Run(c.w, c.answers, c.criticalValueSet);
    // The screen and the file are checked separately under the case's name, so a failure tells
    // which of the two outputs differs.
    ExpectSameLines(SplitLines(screen), Screen(c.plot), std::string(c.what) + ", screen");
    ExpectSameLines(SplitLines(file), c.file, std::string(c.what) + ", file");
  }
}

// Input that ends before the question is answered must not count as a "no": DoGraph has to leave
// by an exception.
TEST_F(DoGraphTest, EndOfInputAtTheQuestionIsAFailureStop) {
  try {
    Run(8, "");
    // Reached only if Run returns normally. An exception of another type is not caught here and
    // fails the test through the framework.
    FAIL() << "no failure stop";
  } catch (const FailureStop& stop) {
    // Compares the characters; a plain equality check on two C strings would compare their
    // addresses.
    EXPECT_STREQ(stop.what(), "End of input");
  }
}

}  // namespace
}  // namespace halvorn
