// Drawing the null-distribution figure on a canvas: one small panel per
// recombination parameter run, in a grid read row by row.
//
// A panel shows the histogram of the simulated largest window G (bars of the
// 0.1 bins, sky blue), the observed largest G as a solid vermillion line, the
// 5% critical value as a dashed and the 1% critical value as a dotted black
// line, its parameter R at the top left and the P-value of the observed
// largest G at the top right. Every panel shares the same G axis (0 to past
// the largest value drawn) and the same count axis. Data that allow no G-test
// get, in place of panels, a note saying so.
#pragma once

#include <string>

#include "figure/figure_canvas.h"
#include "figure/figure_data.h"

namespace halvorn {

// Columns of the panel grid for this many panels.
int NullFigureColumns(std::size_t panels);

double NullFigureHeight(const NullFigureData& data);

std::string NullFigureTitle(const NullFigureData& data);
// Two lines, parted by a newline: the run, then what P means.
std::string NullFigureCaption(const NullFigureData& data);

void DrawNullFigure(FigureCanvas& canvas, const NullFigureData& data);

}  // namespace halvorn
