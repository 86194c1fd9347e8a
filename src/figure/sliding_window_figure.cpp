/*
 * Draws one page plotting the share of polymorphisms in sliding windows along a gene, with the
 * bounds, the whole gene's share and the single sites below as a rug. DrawSlidingWindowFigure
 * builds one Scales from the data's axis range and hands it to the helpers that place things by
 * position, so plot, rug and position axis line up. Vertical places come from constants, so the
 * page height does not depend on the data. Later drawing covers earlier drawing, which makes the
 * order of calls matter: lines, windows, bound labels, note, frame, then axes and legend.
 */
#include "figure/sliding_window_figure.h"

#include "figure/figure_legend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace halvorn {
namespace {

namespace c = figure_colours;

constexpr double kHeight = 10.0 * kPointsPerCm;
constexpr double kPlotLeft = 50.0;
constexpr double kPlotRight = kFigureWidth - 10.0;
// The gene's P-values under the title, then two legend rows above the plot box.
constexpr double kSubtitleY = 27.0;
constexpr double kLegendTop = 40.0;
constexpr double kPlotTop = kLegendTop + kLegendRowHeight + 12.0;
// The 72 points below the box hold, measured down from it, the two rug rows, the axis line at 26,
// the tick labels at 38, the axis title at 50 and the caption at 67. A taller rug row pushes the
// axis towards the caption.
constexpr double kPlotBottom = kHeight - 72.0;
// The rug rows below the plot box, then the position axis.
constexpr double kRugPolyTop = kPlotBottom + 5.0;
constexpr double kRugRowHeight = 7.0;
constexpr double kRugFixedTop = kRugPolyTop + kRugRowHeight + 3.0;
constexpr double kAxisY = kRugFixedTop + kRugRowHeight + 4.0;
// The share axis runs a little past 0 and 1 so that marks there stay whole.
constexpr double kShareLow = -0.04;
constexpr double kShareHigh = 1.04;

class Scales {
 public:
  // Widens the range by 1% on either side so that marks at the ends stay clear of the frame: an
  // axis from 1 to 1001 is drawn from -9 to 1011. The range must not be empty, because X divides
  // by its length.
  explicit Scales(const SlidingWindowFigureData& data) {
    const double span = data.axisEnd - data.axisStart;
    start_ = data.axisStart - 0.01 * span;
    end_ = data.axisEnd + 0.01 * span;
  }
  double X(double position) const {
    return kPlotLeft + (position - start_) / (end_ - start_) * (kPlotRight - kPlotLeft);
  }
  // Page y grows downwards, so the share is taken off the bottom edge. A share of 0 lies 0.04 /
  // 1.08, about 4% of the box height, above the bottom. It needs no data, so it is callable
  // without an object.
  static double Y(double share) {
    return kPlotBottom - (share - kShareLow) / (kShareHigh - kShareLow) * (kPlotBottom - kPlotTop);
  }

 private:
  double start_ = 0.0;
  double end_ = 1.0;
};

void Circle(cairo_t* cr, double x, double y, double radius) {
  // Without a new sub-path cairo would join the previous point to the start of the arc, and
  // circles gathered in one path would be linked by lines.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0.0, 2.0 * M_PI);
}

void Diamond(cairo_t* cr, double x, double y, double half) {
  cairo_move_to(cr, x, y - half);
  cairo_line_to(cr, x + half, y);
  cairo_line_to(cr, x, y + half);
  cairo_line_to(cr, x - half, y);
  cairo_close_path(cr);
}

// The marker shrinks as windows crowd together: 5 points of room per window give a radius of 1.75,
// while more than about 6.3 points or less than about 3.1 meet the limits. Counting at least one
// window avoids a division by zero.
double MarkerRadius(std::size_t numWindows) {
  const double room = (kPlotRight - kPlotLeft) / static_cast<double>(std::max<std::size_t>(numWindows, 1));
  return std::clamp(0.35 * room, 1.1, 2.2);
}

void DrawShareAxis(FigureCanvas& canvas) {
  const TextStyle labels{kSmallText, false, false, c::kBlack};
  for (int k = 0; k <= 5; ++k) {
    // Each share is computed from k instead of by repeated adding, so rounding errors do not build
    // up.
    const double share = 0.2 * k;
    const double y = Scales::Y(share);
    canvas.Line(kPlotLeft - 3.0, y, kPlotLeft, y, 0.6, c::kBlack);
    canvas.Text(TickLabel(share, 0.2), kPlotLeft - 5.0, y + 2.9, labels, TextAnchor::kEnd);
  }
  canvas.Text("Proportion of polymorphisms", 13.0, (kPlotTop + kPlotBottom) / 2.0, {kBodyText, false, false, c::kBlack},
              TextAnchor::kMiddle, true);
}

void DrawPositionAxis(FigureCanvas& canvas, const SlidingWindowFigureData& data, const Scales& scales) {
  const TextStyle labels{kSmallText, false, false, c::kBlack};
  canvas.Line(kPlotLeft, kAxisY, kPlotRight, kAxisY, 0.6, c::kBlack);
  // Ticks are asked for over the data's own range, while the axis line runs the full width of the
  // box, including the 1% margins.
  const std::vector<double> ticks = NiceTicks(data.axisStart, data.axisEnd, 8);
  // A single tick has no spacing to measure, so the label then takes a step of 1.
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
  for (const double tick : ticks) {
    const double x = scales.X(tick);
    canvas.Line(x, kAxisY, x, kAxisY + 3.0, 0.6, c::kBlack);
    canvas.Text(TickLabel(tick, step), x, kAxisY + 12.0, labels, TextAnchor::kMiddle);
  }
  canvas.Text(data.run.alignmentColumns > 0 ? "Alignment column" : "Position (bp)", (kPlotLeft + kPlotRight) / 2.0,
              kAxisY + 24.0, {kBodyText, false, false, c::kBlack}, TextAnchor::kMiddle);
}

void DrawRug(FigureCanvas& canvas, const SlidingWindowFigureData& data, const Scales& scales) {
  cairo_t* cr = canvas.Cairo();
  const TextStyle labels{kSmallText, false, false, c::kDarkGrey};
  canvas.Text("poly.", kPlotLeft - 5.0, kRugPolyTop + kRugRowHeight - 0.8, labels, TextAnchor::kEnd);
  canvas.Text("fixed", kPlotLeft - 5.0, kRugFixedTop + kRugRowHeight - 0.8, labels, TextAnchor::kEnd);
  // One pass per kind of site, because a cairo stroke has a single colour: the marks of a kind are
  // gathered in one path and stroked together.
  for (const bool polymorphism : {true, false}) {
    const double top = polymorphism ? kRugPolyTop : kRugFixedTop;
    cairo_save(cr);
    canvas.SetColour(polymorphism ? c::kBlue : c::kOrange);
    cairo_set_line_width(cr, 0.7);
    for (const SiteMark& site : data.sites) {
      if (site.polymorphism != polymorphism) continue;
      const double x = scales.X(site.position);
      cairo_move_to(cr, x, top);
      cairo_line_to(cr, x, top + kRugRowHeight);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

void DrawBound(FigureCanvas& canvas, double share) {
  const double y = Scales::Y(share);
  canvas.DashedLine(kPlotLeft, y, kPlotRight, y, 0.8, c::kBlack, kDashOn, kDashOff);
}

// The label of a bound at its right end, outside the band between the bounds
// unless that leaves the box, on a white ground so that windows never hide it.
void LabelBound(FigureCanvas& canvas, double share, bool upper, const std::string& label) {
  const TextStyle style{kSmallText, false, false, c::kBlack};
  const double y = Scales::Y(share);
  // An upper bound is labelled above its line, but from a share of 0.9 up there is no room and the
  // label goes below. A lower bound is the mirror case: below its line, or above it when the share
  // is under 0.1.
  const bool above = upper ? share < 0.9 : share < 0.1;
  const double baseline = above ? y - 2.5 : y + 8.5;
  canvas.TextOnGround(label, kPlotRight - 3.0, baseline, style, TextAnchor::kEnd);
}

// The note's place: of the rows from the top to the bottom of the plot box
// and the places across (centre, left, right), the first whose frame crosses
// no horizontal line drawn (the bounds, the whole gene's share) and no bound
// label, hiding the fewest windows.
void DrawNote(FigureCanvas& canvas, const SlidingWindowFigureData& data, const Scales& scales) {
  const TextStyle style{kSmallText, false, true, c::kBlack};
  const double padding = 3.0;
  const double maxWidth = (kPlotRight - kPlotLeft) * 0.7;
  const std::vector<std::string> lines = canvas.Wrap(data.boundsNote, style, maxWidth);
  // The frame fits the longest wrapped line, so a short note gets a narrow box and not the full
  // 70% of the plot width.
  double width = 0.0;
  for (const std::string& line : lines) width = std::max(width, canvas.TextWidth(line, style));
  const double lineHeight = 10.0;
  const double boxWidth = width + 2.0 * padding;
  // Two lines give 20 + 6 - 2 = 24 points. The last term takes off some of the spare space under
  // the final line.
  const double boxHeight = lineHeight * static_cast<double>(lines.size()) + 2.0 * padding - 2.0;
  std::vector<double> levels{Scales::Y(data.wholeProportion)};
  if (data.upperBound) levels.push_back(Scales::Y(*data.upperBound));
  if (data.lowerBound) levels.push_back(Scales::Y(*data.lowerBound));
  // Tests a whole row at once, since the lines run across the full width and moving the note
  // sideways cannot avoid them.
  const auto crossesLine = [&](double top) {
    return std::any_of(levels.begin(), levels.end(), [&](double y) {
      // A bound's label sits within 9 points of its line.
      return y >= top - 10.0 && y <= top + boxHeight + 10.0;
    });
  };
  // Counts the window midpoints under the frame, with 3 points added around it so that markers
  // touching its edge count too. The line joining the windows is not considered.
  const auto hidden = [&](double left, double top) {
    return std::count_if(data.windows.begin(), data.windows.end(), [&](const WindowPoint& window) {
      const double x = scales.X(window.midpoint);
      const double y = Scales::Y(window.proportion);
      return x >= left - 3.0 && x <= left + boxWidth + 3.0 && y >= top - 3.0 && y <= top + boxHeight + 3.0;
    });
  };
  const double firstTop = kPlotTop + 4.0;
  const double lastTop = kPlotBottom - 4.0 - boxHeight;
  const std::array<double, 3> lefts{(kPlotLeft + kPlotRight - boxWidth) / 2.0, kPlotLeft + 6.0,
                                    kPlotRight - 6.0 - boxWidth};
  double bestLeft = lefts[0];
  double bestTop = firstTop;
  // Minus 1 means that no place has been accepted yet. If each row crosses a line, the note keeps
  // the starting place, centred at the top.
  long bestScore = -1;
  constexpr int kRows = 12;
  for (int row = 0; row <= kRows; ++row) {
    // Rows alternate from the edges inwards: top, bottom, second from the top...
    const int k = row % 2 == 0 ? row / 2 : kRows - row / 2;
    const double top = firstTop + (lastTop - firstTop) * k / kRows;
    if (crossesLine(top)) continue;
    for (const double left : lefts) {
      const long score = static_cast<long>(hidden(left, top));
      // Only a strictly better score replaces the choice, so on a tie the earlier place wins:
      // nearer the top or bottom edge, and centre before left before right.
      if (bestScore < 0 || score < bestScore) {
        bestScore = score;
        bestLeft = left;
        bestTop = top;
      }
    }
  }
  const double left = bestLeft;
  const double top = bestTop;
  canvas.NoteBox({"note", left, top, left + boxWidth, top + boxHeight});
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  cairo_rectangle(cr, left, top, boxWidth, boxHeight);
  canvas.SetColour(c::kWhite);
  // The path is kept after the white fill, which hides what lies beneath, so that the same
  // rectangle can be outlined.
  cairo_fill_preserve(cr);
  canvas.SetColour(c::kGrey);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
  double baseline = top + padding + 6.5;
  for (const std::string& line : lines) {
    canvas.Text(line, left + padding, baseline, style);
    baseline += lineHeight;
  }
}

// Joins the windows in the order in which they are stored, so they must be sorted by position or
// the line would double back. Circles and then diamonds are painted over the line, which leaves
// the significant windows on top.
void DrawWindows(FigureCanvas& canvas, const SlidingWindowFigureData& data, const Scales& scales) {
  cairo_t* cr = canvas.Cairo();
  const double radius = MarkerRadius(data.windows.size());
  cairo_save(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  canvas.SetColour(c::kBlue);
  cairo_set_line_width(cr, 0.9);
  bool first = true;
  for (const WindowPoint& window : data.windows) {
    const double x = scales.X(window.midpoint);
    const double y = Scales::Y(window.proportion);
    if (first) {
      cairo_move_to(cr, x, y);
      first = false;
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  // Stroking also clears the path, so the circles that follow start a fresh one and the line is
  // not filled as an area.
  cairo_stroke(cr);
  for (const WindowPoint& window : data.windows) {
    if (!window.significant) Circle(cr, scales.X(window.midpoint), Scales::Y(window.proportion), radius);
  }
  cairo_fill(cr);
  canvas.SetColour(c::kVermillion);
  for (const WindowPoint& window : data.windows) {
    // At the largest radius, 2.2, a diamond reaches 3.5 points from its centre, so significant
    // windows stand out by size as well as colour.
    if (window.significant) Diamond(cr, scales.X(window.midpoint), Scales::Y(window.proportion), radius * 1.6);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

// Only what the plot draws has an entry.
std::vector<LegendEntry> SlidingWindowLegendEntries(const SlidingWindowFigureData& data) {
  const bool anyCircle =
      std::any_of(data.windows.begin(), data.windows.end(), [](const WindowPoint& w) { return !w.significant; });
  const bool anyDiamond =
      std::any_of(data.windows.begin(), data.windows.end(), [](const WindowPoint& w) { return w.significant; });
  std::vector<LegendEntry> entries;
  if (anyCircle) entries.push_back({LegendMark::kLineWithCircle, c::kBlue, "Window, at its midpoint"});
  if (anyDiamond) entries.push_back({LegendMark::kDiamond, c::kVermillion, "Window with P < 0.05"});
  // Both bounds share one entry, as they have the same line style and the same R; the wording
  // turns singular when only one exists.
  if (data.upperBound || data.lowerBound) {
    const bool both = data.upperBound && data.lowerBound;
    entries.push_back(
        {LegendMark::kDashedLine, c::kBlack,
         std::string(both ? "P < 0.05 bounds (" : "P < 0.05 bound (") + RecombLabel(data.boundsRecomb) + ")"});
  }
  entries.push_back({LegendMark::kThinLine, c::kGrey, "Whole gene (" + FixedText(data.wholeProportion, 2) + ")"});
  return entries;
}

// Fixed for any data, so a canvas can be sized before the figure's data are known.
double SlidingWindowFigureHeight() { return kHeight; }

FigureBox SlidingWindowPlotBox() { return {kPlotLeft, kPlotTop, kPlotRight, kPlotBottom}; }

std::string SlidingWindowFigureTitle(const SlidingWindowFigureData& data) {
  return data.run.geneName + ": sliding windows of " + std::to_string(data.windowSize) + " variable sites";
}

std::string SlidingWindowFigureCaption(const SlidingWindowFigureData& data) {
  return "Window size w = " + std::to_string(data.windowSize) + " of " + std::to_string(data.numVarSites) +
         " variable sites \u00b7 n = " + std::to_string(data.run.numSequences) + " sequences \u00b7 " +
         FigureLengthText(data.run) + " \u00b7 " + std::to_string(data.run.numReps) + " replicates \u00b7 seed " +
         std::to_string(data.run.seed);
}

void DrawSlidingWindowFigure(FigureCanvas& canvas, const SlidingWindowFigureData& data) {
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  canvas.SetColour(c::kWhite);
  cairo_paint(cr);
  cairo_restore(cr);

  const Scales scales(data);
  const TextStyle titleStyle{kTitleText, true, false, c::kBlack};
  canvas.Text(canvas.Fit(SlidingWindowFigureTitle(data), titleStyle, kPlotRight - 6.0), 6.0, 15.0, titleStyle);
  // The subtitle's row is reserved even when the text is empty, so the legend and plot stay in
  // place.
  if (!data.pValueText.empty()) {
    const TextStyle subtitle{kSmallText, false, false, c::kDarkGrey};
    canvas.Text(canvas.Fit(data.pValueText, subtitle, kPlotRight - 6.0), 6.0, kSubtitleY, subtitle);
  }
  const std::string boundLabel = "P < 0.05 (" + RecombLabel(data.boundsRecomb) + ")";

  // The plot box and what lies in it, clipped to it.
  cairo_save(cr);
  cairo_rectangle(cr, kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop);
  cairo_clip(cr);
  const double whole = Scales::Y(data.wholeProportion);
  canvas.Line(kPlotLeft, whole, kPlotRight, whole, 0.6, c::kGrey);
  if (data.upperBound) DrawBound(canvas, *data.upperBound);
  if (data.lowerBound) DrawBound(canvas, *data.lowerBound);
  DrawWindows(canvas, data, scales);
  // Labels wait until the windows are drawn, because their white ground must cover the markers and
  // not be covered by them.
  if (data.upperBound) LabelBound(canvas, *data.upperBound, true, boundLabel);
  if (data.lowerBound) LabelBound(canvas, *data.lowerBound, false, boundLabel);
  cairo_restore(cr);
  if (!data.boundsNote.empty()) DrawNote(canvas, data, scales);

  // The frame comes after the contents and outside the clip, so its line keeps its full width and
  // no window is painted over it.
  cairo_save(cr);
  cairo_rectangle(cr, kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop);
  cairo_set_line_width(cr, 0.6);
  canvas.SetColour(c::kBlack);
  cairo_stroke(cr);
  cairo_restore(cr);

  DrawShareAxis(canvas);
  DrawRug(canvas, data, scales);
  DrawPositionAxis(canvas, data, scales);
  DrawLegend(canvas, SlidingWindowLegendEntries(data), kPlotLeft, kPlotRight, kLegendTop);
  canvas.Text(
      canvas.Fit(SlidingWindowFigureCaption(data), {kSmallText, false, false, c::kDarkGrey}, kFigureWidth - 12.0), 6.0,
      kHeight - 5.0, {kSmallText, false, false, c::kDarkGrey});
}

}  // namespace halvorn
