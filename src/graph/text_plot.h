// The text plot of the windows of one size: across, each window's midpoint
// as a share of the last site's position; up, its share of polymorphisms.
//
// The grid has columns 0 to 60 and rows 0 to 20 (row y stands for the share
// y / 20). Only columns 1 to 59 are ever filled or drawn: a window whose
// column falls outside them leaves no mark. Rows 0 and 20 start as "-", the
// others as blanks; a significance row is dotted, and an "X" marks a window,
// whatever the cell held. At most two significance rows exist (upper and
// lower), and they may be the same row.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/numeric_types.h"

namespace halvorn {

// The counts of polymorphisms at and beyond which a window of w sites is
// significant: the first count, going up (respectively down) from the
// expected count w * numPoly / numVarSites rounded, whose G-value reaches
// critical. A count is nullopt when none qualifies. The text plot and the
// figures both draw their bounds from these counts.
struct SignificanceCounts {
  std::optional<int> upper;
  std::optional<int> lower;
};

SignificanceCounts FindSignificanceCounts(SmallInt w, LongInt numPoly, LongInt numFixed, LongInt numVarSites,
                                          long double critical);

// The plot rows of the significance counts (PlotRow of each).
struct SignificanceRows {
  std::optional<int> upper;
  std::optional<int> lower;
};

SignificanceRows FindSignificanceRows(SmallInt w, LongInt numPoly, LongInt numFixed, LongInt numVarSites,
                                      long double critical);

// Row of a window of w sites holding a polymorphisms: 20 a / w rounded.
int PlotRow(SmallInt a, SmallInt w);

// Column of a window from start to end: ((start + end) / 2) / lastPosition
// * 60 rounded; nullopt when lastPosition is 0 or less (no column scale).
std::optional<long long> PlotColumn(LongInt start, LongInt end, LongInt lastPosition);

class TextPlot {
 public:
  static constexpr int kLastColumn = 60;
  static constexpr int kTopRow = 20;

  // The empty grid: "-" on rows 0 and 20, blanks between.
  TextPlot();

  // Dots every drawn cell of the significance rows and remembers them for labels.
  void SetSignificanceRows(const SignificanceRows& rows);

  // Marks the window's cell with "X" when its column lies within 1 to 59.
  void MarkWindow(LongInt start, LongInt end, SmallInt a, SmallInt w, LongInt lastPosition);

  // The lines of the drawing, from the two empty lines to the empty line
  // after the caption. The axis spreads firstPosition to lastPosition.
  std::vector<std::string> Lines(LongInt firstPosition, LongInt lastPosition) const;

  // Writes Lines to the console.
  void Draw(Console& console, LongInt firstPosition, LongInt lastPosition) const;

 private:
  bool IsSignificanceRow(int row) const;

  std::array<std::array<char, kLastColumn + 1>, kTopRow + 1> grid_{};
  SignificanceRows significance_;
};

}  // namespace halvorn
