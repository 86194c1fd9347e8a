/*
 * Checks the progress display of a simulation: the line of labels, the replicates at which a mark
 * falls due, and the finished text of several bars. The mark rule is tested by asking about each
 * replicate number from 1 up, and the drawing by running a ProgressBar on a Console that writes
 * into a string. A bar is driven in a fixed order: head, then for each bar its beginning and its
 * replicates, then the finish.
 */
#include "significance/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace halvorn {
namespace {

std::vector<LongInt> MarkedReplicates(LongInt numReps) {
  std::vector<LongInt> marked;
  for (LongInt k = 1; k <= numReps; ++k) {
    if (ProgressMarkDue(k, numReps)) marked.push_back(k);
  }
  return marked;
}

TEST(ProgressBarTest, LabelLinePutsTheLabelsInTheirColumns) {
  struct Case {
    LongInt numReps;
    const char* line;
  };
  // The labels for 10 fit whole-number division: 10 / 4 = 2, 10 / 2 = 5 and 3 * 2 = 6. With 1
  // replicate the three middle labels come out as 0.
  const Case cases[] = {
      {1, "replicate   1           0            0           0            1"},
      {10, "replicate   1           2            5           6           10"},
      {100000, "replicate   1       25000        50000       75000       100000"},
  };
  for (const Case& c : cases) {
    const std::string line = ProgressLabelLine(c.numReps);
    EXPECT_EQ(line, c.line) << c.numReps;
    EXPECT_EQ(line.size(), 63u);
    EXPECT_EQ(line[12], '1');
  }
}

TEST(ProgressBarTest, EveryBarGetsFiftyMarksFromFiftyReplicatesOn) {
  EXPECT_TRUE(MarkedReplicates(1).empty());
  EXPECT_TRUE(MarkedReplicates(49).empty());
  EXPECT_EQ(MarkedReplicates(50).size(), 50u);
  for (LongInt n : {51, 99, 100, 101, 1000, 12345, 100000}) EXPECT_EQ(MarkedReplicates(n).size(), 50u) << n;
}

TEST(ProgressBarTest, HalvesGoToTheEvenMark) {
  const std::vector<LongInt> hundred = MarkedReplicates(100);
  // The values fit k * 50 / numReps rounded with halves to even, a mark being due when the result
  // rises. For 100, k = 1 gives 0.5 and so 0, k = 2 gives 1, and k = 3 gives 1.5 and so 2.
  EXPECT_EQ(std::vector<LongInt>(hundred.begin(), hundred.begin() + 6), (std::vector<LongInt>{2, 3, 6, 7, 10, 11}));
  EXPECT_EQ(hundred[48], 98);
  EXPECT_EQ(hundred[49], 99);
  const std::vector<LongInt> thousand = MarkedReplicates(1000);
  EXPECT_EQ(std::vector<LongInt>(thousand.begin(), thousand.begin() + 3), (std::vector<LongInt>{11, 30, 51}));
}

TEST(ProgressBarTest, BarsStandOnConsecutiveLinesAfterOneEmptyLine) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out, false);
  ProgressBar bar(console, 50);
  bar.WriteHead();
  // The step of 9 makes r take the values 1 and 10, so a one-digit and a two-digit number are both
  // shown to leave the marks in the same column.
  for (int r = 1; r <= 10; r += 9) {
    bar.BeginBar(r);
    for (LongInt k = 1; k <= 50; ++k) bar.BeforeReplicate(k);
  }
  bar.Finish();
  const std::string marks(50, '|');
  EXPECT_EQ(out.str(), "\n                   Progress Bar\n" + ProgressLabelLine(50) + "\n\nrecomb # 1  " + marks +
                           "\nrecomb #10  " + marks + "\n");
}

}  // namespace
}  // namespace halvorn
