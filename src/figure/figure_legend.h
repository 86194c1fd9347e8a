// The legend both figures draw above their plots: entries of a sample mark
// and a text, laid left to right and wrapped onto further rows where a row is
// full.
#pragma once

#include <string>
#include <vector>

#include "figure/figure_canvas.h"

namespace halvorn {

enum class LegendMark {
  kLineWithCircle,  // a line through a filled circle
  kDiamond,         // a filled diamond
  kCircle,          // a filled circle alone
  kDashedLine,
  kDottedLine,
  kThinLine,
  kThickLine,
  kBox,  // a filled box, as a histogram bar
};

struct LegendEntry {
  LegendMark mark = LegendMark::kThinLine;
  Rgb colour;
  std::string text;
};

inline constexpr double kLegendRowHeight = 11.0;

// Draws the entries from left to right with the first row's marks centred
// on y, in the fewest rows that fit between left and right, kLegendRowHeight
// apart: a grid of equal columns read row by row, so that rows are filled
// evenly (five entries in two rows are three and two, never four and one).
// Returns the number of rows drawn.
int DrawLegend(FigureCanvas& canvas, const std::vector<LegendEntry>& entries, double left, double right, double y);

// The legend's line styles, shared with the plots they stand for.
inline constexpr double kDashOn = 4.0;
inline constexpr double kDashOff = 2.5;
inline constexpr double kDotOn = 0.8;
inline constexpr double kDotOff = 1.6;

}  // namespace halvorn
