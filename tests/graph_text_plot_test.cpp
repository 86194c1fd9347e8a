/*
 * Checks the text plot of a sliding window from its arithmetic up to its printed lines. The first
 * tests pin how a proportion becomes a row and a window's midpoint a column, both rounding halves
 * to even. The later ones build a plot, mark windows on it, optionally set the significance rows,
 * and compare the text of Lines(). RowLine and CountMarks read that text through the layout
 * constants, so a change of layout has to be made there too.
 */
#include "graph/text_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace halvorn {
namespace {

// Lines() holds two empty lines, rows 20 down to 0, the axis, the caption
// and an empty line.
constexpr std::size_t kFirstRowLine = 2;
constexpr std::size_t kAxisLine = kFirstRowLine + 21;

// Row 20 is printed first: it is lines[2], and row 0 is lines[22], just above the axis.
const std::string& RowLine(const std::vector<std::string>& lines, int row) {
  return lines[kFirstRowLine + static_cast<std::size_t>(20 - row)];
}

// Counts over the whole text, which works because no label or caption contains a capital X.
long CountMarks(const std::vector<std::string>& lines) {
  long marks = 0;
  for (const std::string& line : lines) marks += std::count(line.begin(), line.end(), 'X');
  return marks;
}

TEST(PlotRowTest, RoundsHalvesToEven) {
  // The row is 20 * a / w. 3 of 8 gives 7.5 and goes up to 8, while 5 of 8 gives 12.5 and goes
  // down to 12; 1 of 3 is no tie, 6.67 to 7.
  const struct {
    SmallInt a, w;
    int row;
  } cases[] = {{1, 8, 2}, {3, 8, 8}, {4, 8, 10}, {5, 8, 12}, {7, 8, 18}, {0, 1, 0}, {1, 1, 20}, {1, 3, 7}};
  for (const auto& c : cases) EXPECT_EQ(PlotRow(c.a, c.w), c.row) << c.a << " of " << c.w;
}

TEST(PlotColumnTest, MeasuresTheMidpointAgainstTheLastPosition) {
  // The column is 60 * midpoint / last, so 1170 to 1200 gives 60 * 1185 / 1200 = 59.25, column 59.
  const struct {
    LongInt start, end, last;
    long long column;
  } cases[] = {
      {100, 300, 1200, 10},    // midpoint 200
      {5, 15, 1200, 0},        // midpoint 10: 0.5 rounds to the even 0
      {1180, 1200, 1200, 60},  // midpoint 1190: 59.5 rounds to the even 60
      {1170, 1200, 1200, 59}, {120, 481, 1200, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(PlotColumn(c.start, c.end, c.last), c.column) << c.start << "-" << c.end;
  // A last position of 0 or below gives no scale to divide by, so the result is empty, not a
  // column.
  EXPECT_FALSE(PlotColumn(1, 3, 0).has_value());
  EXPECT_FALSE(PlotColumn(1, 3, -4).has_value());
}

TEST(TextPlotTest, EmptyPlotLayout) {
  const std::vector<std::string> lines = TextPlot().Lines(1, 1200);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  const std::string dashes(59, '-');
  const std::string blanks(59, ' ');
  EXPECT_EQ(RowLine(lines, 20), "     1.00 |" + dashes + "|");
  EXPECT_EQ(RowLine(lines, 16), "     0.80 |" + blanks + "|");
  EXPECT_EQ(RowLine(lines, 12), "     0.60 |" + blanks + "|");
  EXPECT_EQ(RowLine(lines, 11), "poly      |" + blanks + "|");
  EXPECT_EQ(RowLine(lines, 9), "          |" + blanks + "|");
  EXPECT_EQ(RowLine(lines, 4), "     0.20 |" + blanks + "|");
  EXPECT_EQ(RowLine(lines, 0), "     0.00 |" + dashes + "|");
  // Labels 1, 201, 401, 600 (600.5 to even), 800, 1000, 1200.
  EXPECT_EQ(lines[kAxisLine], "           1       201       401       600       800      1000      1200    ");
  EXPECT_EQ(lines[kAxisLine + 1], "                              Midpoint of sliding window");
  EXPECT_EQ(lines[kAxisLine + 2], "");
}

TEST(TextPlotTest, MarksOnlyColumnsOneToFiftyNine) {
  TextPlot plot;
  plot.MarkWindow(5, 15, 1, 2, 1200);       // column 0
  plot.MarkWindow(1180, 1200, 1, 2, 1200);  // column 60
  EXPECT_EQ(CountMarks(plot.Lines(1, 1200)), 0);

  plot.MarkWindow(100, 300, 3, 8, 1200);    // column 10, row 8
  plot.MarkWindow(90, 310, 3, 8, 1200);     // the same cell
  plot.MarkWindow(1170, 1200, 1, 1, 1200);  // column 59, over the top line
  plot.MarkWindow(12, 12, 0, 1, 1200);      // column 1, over the bottom line
  const std::vector<std::string> lines = plot.Lines(1, 1200);
  // Four windows leave three marks: the first two share midpoint 200 and row 8, and a cell shows
  // one mark however often it is hit.
  EXPECT_EQ(CountMarks(lines), 3);
  EXPECT_EQ(RowLine(lines, 8)[10 + 10], 'X');  // grid column i is character i + 11, counted from 1
  EXPECT_EQ(RowLine(lines, 20), "     1.00 |" + std::string(58, '-') + "X|");
  EXPECT_EQ(RowLine(lines, 0), "     0.00 |X" + std::string(58, '-') + "|");
}

TEST(TextPlotTest, NoColumnScaleMarksNothingButDrawsTheRest) {
  TextPlot plot;
  plot.MarkWindow(0, 0, 1, 1, 0);
  plot.MarkWindow(-5, -3, 1, 1, -3);
  const std::vector<std::string> lines = plot.Lines(-5, -3);
  EXPECT_EQ(CountMarks(lines), 0);
  EXPECT_EQ(lines.size(), 26u);
  // The seven labels step by 2 / 6 from -5 to -3: -4.67 prints as -5, -4.33 as -4 and -3.33 as -3.
  EXPECT_EQ(lines[kAxisLine], "          -5        -5        -4        -4        -4        -3        -3    ");
}

TEST(SignificanceRowsTest, SearchesUpAndDownFromTheExpectedCount) {
  // Windows of 8 among 7 polymorphisms and 8 fixed differences: the expected
  // count is 56 / 15 rounded, 4. G-values for a = 0..8 are 20.73, 8.96, 3.35,
  // 0.58, 0.08, 1.77, 5.99, 14.70 and 26.76.
  const struct {
    long double critical;
    std::optional<int> upper, lower;
  } cases[] = {
      {8.3L, 18, 2},                        // a = 7 (17.5 to even 18) and a = 1 (2.5 to 2)
      {20.0L, 20, 0},                       // the outermost counts
      {30.0L, std::nullopt, std::nullopt},  // no count reaches it
      {0.07L, 10, 10},                      // the expected count itself
  };
  for (const auto& c : cases) {
    // For 8.3 the upward search passes 5 (1.77) and 6 (5.99) and stops at 7 (14.70); the downward
    // one passes 3 and 2 and stops at 1 (8.96).
    const SignificanceRows rows = FindSignificanceRows(8, 7, 8, 15, c.critical);
    EXPECT_EQ(rows.upper, c.upper) << c.critical;
    EXPECT_EQ(rows.lower, c.lower) << c.critical;
  }
}

TEST(TextPlotTest, SignificanceRowsAreDottedAndLabelled) {
  TextPlot plot;
  // A critical value of 20 selects rows 20 and 0, where the dots replace the dashes of the frame;
  // a mark still shows over the dots.
  plot.SetSignificanceRows(FindSignificanceRows(8, 7, 8, 15, 20.0L));
  plot.MarkWindow(590, 610, 8, 8, 1200);  // column 30 of the top row
  std::vector<std::string> lines = plot.Lines(1, 1200);
  EXPECT_EQ(RowLine(lines, 20), "     1.00 |" + std::string(29, '.') + "X" + std::string(29, '.') + "| P<0.05");
  EXPECT_EQ(RowLine(lines, 0), "     0.00 |" + std::string(59, '.') + "| P<0.05");
  EXPECT_EQ(RowLine(lines, 10), "          |" + std::string(59, ' ') + "|");

  // Both searches end at row 10 here, so the row must be dotted and labelled once, not twice.
  TextPlot coinciding;
  coinciding.SetSignificanceRows(FindSignificanceRows(8, 7, 8, 15, 0.07L));
  lines = coinciding.Lines(1, 1200);
  EXPECT_EQ(RowLine(lines, 10), "          |" + std::string(59, '.') + "| P<0.05");
  long labels = 0;
  for (const std::string& line : lines) labels += line.find("P<0.05") != std::string::npos ? 1 : 0;
  EXPECT_EQ(labels, 1);
}

}  // namespace
}  // namespace halvorn
