#include "figure/figure_legend.h"

#include <cmath>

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
      cairo_new_sub_path(cr);
      cairo_arc(cr, mid, y, 2.0, 0.0, 2.0 * M_PI);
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
  double x = left;
  int rows = 1;
  for (const LegendEntry& entry : entries) {
    const double width = kSampleWidth + kSampleGap + canvas.TextWidth(entry.text, style);
    if (x > left && x + width > right) {
      x = left;
      y += kLegendRowHeight;
      ++rows;
    }
    DrawSample(canvas, entry, x, y);
    canvas.Text(entry.text, x + kSampleWidth + kSampleGap, y + 2.9, style);
    x += width + kEntryGap;
  }
  return rows;
}

}  // namespace halvorn
