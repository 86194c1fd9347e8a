/*
 * Lays out and draws a legend in three steps: measure each entry, choose the number of columns,
 * then draw entry by entry. DrawLegend measures and places, while DrawSample draws one mark in a
 * slot of fixed width, so the texts of a column line up whatever their marks are. The style used
 * for measuring must be the one used for drawing, or the chosen columns would not fit.
 */
#include "figure/figure_legend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace halvorn {
namespace {

constexpr double kSampleWidth = 16.0;
constexpr double kSampleGap = 4.0;
constexpr double kEntryGap = 12.0;

void DrawSample(FigureCanvas& canvas, const LegendEntry& entry, double x, double y) {
  cairo_t* cr = canvas.Cairo();
  const double mid = x + kSampleWidth / 2.0;
  switch (entry.mark) {
    case LegendMark::kLineWithCircle:
      canvas.Line(x, y, x + kSampleWidth, y, 0.9, entry.colour);
      canvas.SetColour(entry.colour);
      // Starts a fresh subpath, as cairo_arc would otherwise join a current point to the start of
      // the circle with a line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, mid, y, 2.0, 0.0, 2.0 * M_PI);
      cairo_fill(cr);
      break;
    case LegendMark::kCircle:
      canvas.SetColour(entry.colour);
      cairo_new_sub_path(cr);
      cairo_arc(cr, mid, y, 2.2, 0.0, 2.0 * M_PI);
      cairo_fill(cr);
      break;
    case LegendMark::kDiamond:
      canvas.SetColour(entry.colour);
      cairo_move_to(cr, mid, y - 3.2);
      cairo_line_to(cr, mid + 3.2, y);
      cairo_line_to(cr, mid, y + 3.2);
      cairo_line_to(cr, mid - 3.2, y);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case LegendMark::kDashedLine:
      canvas.DashedLine(x, y, x + kSampleWidth, y, 0.8, entry.colour, kDashOn, kDashOff);
      break;
    case LegendMark::kDottedLine:
      canvas.DashedLine(x, y, x + kSampleWidth, y, 0.8, entry.colour, kDotOn, kDotOff);
      break;
    case LegendMark::kThinLine:
      canvas.Line(x, y, x + kSampleWidth, y, 0.6, entry.colour);
      break;
    case LegendMark::kThickLine:
      canvas.Line(x, y, x + kSampleWidth, y, 1.3, entry.colour);
      break;
    case LegendMark::kBox:
      canvas.SetColour(entry.colour);
      cairo_rectangle(cr, mid - 4.5, y - 3.5, 9.0, 7.0);
      cairo_fill(cr);
      break;
  }
}

}  // namespace

int DrawLegend(FigureCanvas& canvas, const std::vector<LegendEntry>& entries, double left, double right, double y) {
  const TextStyle style{kSmallText, false, false, figure_colours::kBlack};
  if (entries.empty()) return 0;
  std::vector<double> widths;
  widths.reserve(entries.size());
  for (const LegendEntry& entry : entries) {
    widths.push_back(kSampleWidth + kSampleGap + canvas.TextWidth(entry.text, style));
  }
  // The fewest rows that fit, the entries in a grid of equal columns read row
  // by row, so that the rows hold as many entries as they can evenly and no
  // entry is left alone on a row it need not be.
  const std::size_t count = entries.size();
  std::size_t columns = count;
  std::vector<double> columnWidths;
  for (std::size_t rows = 1; rows <= count; ++rows) {
    // Rounds up: five entries in two rows need (5 + 2 - 1) / 2 = 3 columns, leaving two for the
    // second row. If even one column is too wide, the loop ends with one entry per row and the
    // text runs past right.
    columns = (count + rows - 1) / rows;
    columnWidths.assign(columns, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
      // A column is as wide as its widest entry; the widths start afresh for each row count
      // because the entries then fall into other columns.
      columnWidths[i % columns] = std::max(columnWidths[i % columns], widths[i]);
    }
    double total = 0.0;
    for (const double width : columnWidths) total += width;
    total += kEntryGap * static_cast<double>(columns - 1);
    if (total <= right - left) break;
  }
  int rowsDrawn = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t column = i % columns;
    const std::size_t row = i / columns;
    if (column == 0) ++rowsDrawn;
    double x = left;
    for (std::size_t k = 0; k < column; ++k) x += columnWidths[k] + kEntryGap;
    const double rowY = y + kLegendRowHeight * static_cast<double>(row);
    DrawSample(canvas, entries[i], x, rowY);
    // The baseline lies 2.9 below the row's centre so that the small text looks centred on its
    // mark.
    canvas.Text(entries[i].text, x + kSampleWidth + kSampleGap, rowY + 2.9, style);
  }
  return rowsDrawn;
}

}  // namespace halvorn
