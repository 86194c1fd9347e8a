// Drawing the sliding-window figure of one window size on a canvas.
//
// The page is kFigureWidth by SlidingWindowFigureHeight points. Across, the
// position along the gene (bp); up, within the plot box, the share of
// polymorphisms among a window's variable sites from 0 to 1. Each window is a
// blue circle at its midpoint, joined in order by a blue line; a window whose
// own P-value is below 0.05 is a vermillion diamond instead (vermillion marks
// nothing else in the plot box). The whole gene's share is a thin grey line,
// the P < 0.05 bounds dashed black lines labelled with the recombination
// parameter their critical value came from; a note in the plot box says why
// any bound is missing. Below the box, a rug of the variable sites: a row of
// blue ticks for the polymorphisms above a row of orange ticks for the fixed
// differences.
#pragma once

#include <string>
#include <vector>

#include "figure/figure_canvas.h"
#include "figure/figure_data.h"
#include "figure/figure_legend.h"

namespace halvorn {

struct FigureBox {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

double SlidingWindowFigureHeight();

// Where the windows are drawn, in the page's points.
FigureBox SlidingWindowPlotBox();

std::string SlidingWindowFigureTitle(const SlidingWindowFigureData& data);
std::string SlidingWindowFigureCaption(const SlidingWindowFigureData& data);

// The legend: an entry for each kind of mark the plot draws, and only those.
std::vector<LegendEntry> SlidingWindowLegendEntries(const SlidingWindowFigureData& data);

void DrawSlidingWindowFigure(FigureCanvas& canvas, const SlidingWindowFigureData& data);

}  // namespace halvorn
