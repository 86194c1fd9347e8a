/*
 * Draws a page of small histograms, one per panel of simulated largest G values, on shared axes so
 * that panels can be compared by eye. DrawNullFigure first finds the common scale over the whole
 * data set, then places the panels row by row and sets legend, axis titles and caption around the
 * grid. Column count, row count and panel size follow from the number of panels alone.
 * NullFigureHeight adds up the same pieces as the drawing, so a layout change must reach both; the
 * caption is placed from that height, which the canvas should have.
 */
#include "figure/null_distribution_figure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "figure/figure_legend.h"
#include "figure/sliding_window_figure.h"

namespace halvorn {
namespace {

namespace c = figure_colours;

constexpr double kLeft = 50.0;
constexpr double kRight = kFigureWidth - 10.0;
// Two legend rows between the title and the panels.
constexpr double kLegendTop = 28.0;

constexpr double kTop = kLegendTop + kLegendRowHeight + 12.0;
constexpr double kColumnGap = 8.0;
constexpr double kRowGap = 8.0;
constexpr double kTickSpace = 14.0;  // below a panel with G labels
// Measured from the end of the tick space, the axis title's baseline is 10 points down and the
// caption's two baselines are 25 and 35 points down, which leaves 5 points at the foot.
constexpr double kFooter = 40.0;     // axis title and the caption's two lines
constexpr double kNoteHeight = 5.0 * kPointsPerCm;

// Rounds up so that a part-filled last row counts: 5 panels stand in 3 columns, and (5 + 2) / 3
// gives 2 rows. No panels give 0 rows.
int Rows(std::size_t panels) {
  const auto columns = static_cast<std::size_t>(NullFigureColumns(panels));
  return static_cast<int>((panels + columns - 1) / columns);
}

double PanelWidth(int columns) { return (kRight - kLeft - (columns - 1) * kColumnGap) / columns; }

// The height follows the width but is held between 72 and 150 points: a panel 100 wide would get
// 62 and is raised to 72, one 300 wide would get 186 and is cut to 150.
double PanelHeight(int columns) { return std::clamp(PanelWidth(columns) * 0.62, 72.0, 150.0); }

// The G axis every panel shares, how many 0.1 bins make one bar (the
// largest G takes few distinct values, so single bins would draw a comb) and
// the tallest bar.
struct SharedScale {
  double gMax = 1.0;
  int binsPerBar = 1;
  // Starts at 1 so that panels without counts still leave DrawPanel a non-zero divisor.
  long countMax = 1;
};

constexpr double kMostBars = 45.0;

// The count of bar j: bins j * binsPerBar up to the next bar's first.
long BarCount(const NullPanel& panel, std::size_t bar, int binsPerBar) {
  long count = 0;
  const std::size_t first = bar * static_cast<std::size_t>(binsPerBar);
  // The last bar may reach past the stored bins, so the second test ends it with the vector: of 23
  // bins at 5 to a bar, bar 4 sums only bins 20 to 22.
  for (std::size_t b = first; b < first + static_cast<std::size_t>(binsPerBar) && b < panel.bins.size(); ++b) {
    count += panel.bins[b];
  }
  return count;
}

// Rounded up so that leftover bins get a bar of their own: 23 bins at 5 to a bar give 27 / 5 = 5
// bars.
std::size_t BarsOf(const NullPanel& panel, int binsPerBar) {
  return (panel.bins.size() + static_cast<std::size_t>(binsPerBar) - 1) / static_cast<std::size_t>(binsPerBar);
}

SharedScale FindSharedScale(const NullFigureData& data) {
  SharedScale scale;
  // Starting from the observed value keeps its line on the axis even when no replicate came near
  // it.
  double highest = data.observedMaxG;
  for (const NullPanel& panel : data.panels) {
    for (std::size_t b = 0; b < panel.bins.size(); ++b) {
      // Empty bins are passed over so that an empty tail does not stretch the axis. A filled bin
      // counts with its centre, b / 10.
      if (panel.bins[b] == 0) continue;
      highest = std::max(highest, static_cast<double>(b) / 10.0);
    }
    highest = std::max(highest, panel.critical99);
  }
  // The margin keeps the rightmost mark off the frame, and the added 0.5 keeps gMax above zero
  // when highest is 0, since DrawPanel divides by it.
  scale.gMax = highest * 1.05 + 0.5;
  // Takes the narrowest bar that keeps the axis within kMostBars. With highest at 10, gMax is 11
  // or 110 bins: widths 1 and 2 give 110 and 55 bars, too many, and 5 gives 22. If no width fits,
  // the last one, 100, stands.
  for (const int bins : {1, 2, 5, 10, 20, 50, 100}) {
    scale.binsPerBar = bins;
    if (scale.gMax * 10.0 / bins <= kMostBars) break;
  }
  // This must follow the choice of binsPerBar, because merging bins makes the bars taller.
  for (const NullPanel& panel : data.panels) {
    for (std::size_t bar = 0; bar < BarsOf(panel, scale.binsPerBar); ++bar) {
      scale.countMax = std::max(scale.countMax, BarCount(panel, bar, scale.binsPerBar));
    }
  }
  return scale;
}

void DrawPanel(FigureCanvas& canvas, const NullFigureData& data, const NullPanel& panel, const SharedScale& scale,
               const FigureBox& box, bool gLabels, bool countLabels) {
  cairo_t* cr = canvas.Cairo();
  // The tallest bar of the figure thus fills 1 / 1.22, about 82%, of a panel's height.
  const double countTop = static_cast<double>(scale.countMax) * 1.22;  // room for the panel's texts
  const auto x = [&](double g) { return box.left + g / scale.gMax * (box.right - box.left); };
  const auto y = [&](double count) { return box.bottom - count / countTop * (box.bottom - box.top); };

  // Bar 0 begins at G = -0.05, left of the axis, and a last bar can end beyond gMax; the clip cuts
  // both at the frame.
  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_clip(cr);
  // Bin b covers G from b / 10 - 0.05 to b / 10 + 0.05; a bar its bins together.
  const double barWidth = scale.binsPerBar / 10.0;
  for (std::size_t bar = 0; bar < BarsOf(panel, scale.binsPerBar); ++bar) {
    const long count = BarCount(panel, bar, scale.binsPerBar);
    if (count == 0) continue;
    // With 5 bins to a bar, bar 2 holds bins 10 to 14 and runs from 2 * 0.5 - 0.05 = 0.95 to 1.45.
    const double g = static_cast<double>(bar) * barWidth - 0.05;
    const double left = x(g);
    const double right = x(g + barWidth);
    const double top = y(static_cast<double>(count));
    cairo_rectangle(cr, left, top, right - left, box.bottom - top);
  }
  canvas.SetColour(c::kSkyBlue);
  // The bars form one path, which is kept after the fill so that the same outlines can be stroked
  // in white to part neighbouring bars.
  cairo_fill_preserve(cr);
  canvas.SetColour(c::kWhite);
  cairo_set_line_width(cr, 0.3);
  cairo_stroke(cr);
  canvas.DashedLine(x(panel.critical95), box.top, x(panel.critical95), box.bottom, 0.8, c::kBlack, kDashOn, kDashOff);
  canvas.DashedLine(x(panel.critical99), box.top, x(panel.critical99), box.bottom, 0.8, c::kBlack, kDotOn, kDotOff);
  canvas.Line(x(data.observedMaxG), box.top, x(data.observedMaxG), box.bottom, 1.3, c::kVermillion);
  cairo_restore(cr);

  // The frame is stroked after the clip is lifted, since the clip would cut away the outer half of
  // its line.
  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_set_line_width(cr, 0.6);
  canvas.SetColour(c::kBlack);
  cairo_stroke(cr);
  cairo_restore(cr);

  const TextStyle small{kSmallText, false, false, c::kBlack};
  const TextStyle bold{kSmallText, true, false, c::kBlack};
  const std::string recombText = RecombLabel(panel.recomb);
  canvas.TextOnGround(recombText, box.left + 3.0, box.top + 9.0, bold, TextAnchor::kStart);
  // The P-value at the top right, or, when the observed line would cross it
  // there, beside the line on the side with room, a row below R.
  const std::string pText = "P = " + FigurePValueText(panel.pValue);
  const double pWidth = canvas.TextWidth(pText, small);
  const double observedX = x(data.observedMaxG);
  const double clearance = 3.0;
  double pX = box.right - 3.0;
  double pY = box.top + 9.0;
  TextAnchor pAnchor = TextAnchor::kEnd;
  // The text reaches from pX back to pX - pWidth. The extra 1.5 points leave room for the
  // thickness of the observed line.
  if (observedX >= pX - pWidth - clearance - 1.5 && observedX <= pX + clearance) {
    pY = box.top + 19.0;
    // The left side is taken when the text fits there without leaving the panel, and keeps the end
    // anchor; otherwise the text starts to the right of the line.
    if (observedX - clearance - 1.5 - pWidth >= box.left + 3.0) {
      pX = observedX - clearance - 1.5;
    } else {
      pX = observedX + clearance + 1.5;
      pAnchor = TextAnchor::kStart;
    }
  }
  canvas.TextOnGround(pText, pX, pY, small, pAnchor);

  const std::vector<double> gTicks = NiceTicks(0.0, scale.gMax, 6);
  const double gStep = gTicks.size() > 1 ? gTicks[1] - gTicks[0] : 1.0;
  for (const double g : gTicks) {
    canvas.Line(x(g), box.bottom, x(g), box.bottom + 2.5, 0.6, c::kBlack);
    if (gLabels) canvas.Text(TickLabel(g, gStep), x(g), box.bottom + 11.0, small, TextAnchor::kMiddle);
  }
  const std::vector<double> countTicks = NiceTicks(0.0, static_cast<double>(scale.countMax), 4);
  for (const double count : countTicks) {
    canvas.Line(box.left - 2.5, y(count), box.left, y(count), 0.6, c::kBlack);
    if (countLabels) canvas.Text(TickLabel(count, 1.0), box.left - 4.0, y(count) + 2.9, small, TextAnchor::kEnd);
  }
}

std::vector<LegendEntry> LegendEntries(const NullFigureData& data, const SharedScale& scale) {
  return {
      {LegendMark::kBox, c::kSkyBlue, "Simulated (bars of " + TickLabel(scale.binsPerBar / 10.0, 0.1) + ")"},
      {LegendMark::kThickLine, c::kVermillion,
       "Observed G = " + FixedText(data.observedMaxG, 2) + " (w = " + std::to_string(data.observedMaxGWindowSize) +
           ")"},
      {LegendMark::kDashedLine, c::kBlack, "5% critical value"},
      {LegendMark::kDottedLine, c::kBlack, "1% critical value"},
  };
}

void DrawNote(FigureCanvas& canvas, const std::string& note) {
  const TextStyle style{kBodyText, false, true, c::kBlack};
  const std::vector<std::string> lines = canvas.Wrap(note, style, kRight - kLeft - 40.0);
  // Lines are 12 points apart, so starting 6 points higher per further line centres the block:
  // three lines lie at -12, 0 and +12 around the middle.
  double baseline = kNoteHeight / 2.0 - 6.0 * static_cast<double>(lines.size() - 1);
  for (const std::string& line : lines) {
    canvas.Text(line, kFigureWidth / 2.0, baseline, style, TextAnchor::kMiddle);
    baseline += 12.0;
  }
}

}  // namespace

int NullFigureColumns(std::size_t panels) {
  if (panels <= 1) return 1;
  if (panels <= 4) return 2;
  if (panels <= 9) return 3;
  return 4;
}

// With no panels the page is only as high as the note, matching the early return in
// DrawNullFigure.
double NullFigureHeight(const NullFigureData& data) {
  if (data.panels.empty()) return kNoteHeight;
  const int columns = NullFigureColumns(data.panels.size());
  const int rows = Rows(data.panels.size());
  return kTop + rows * PanelHeight(columns) + (rows - 1) * kRowGap + kTickSpace + kFooter;
}

std::string NullFigureTitle(const NullFigureData& data) {
  return data.run.geneName + ": simulated largest window G per recombination parameter R";
}

std::string NullFigureCaption(const NullFigureData& data) {
  return "n = " + std::to_string(data.run.numSequences) + " sequences \u00b7 " + FigureLengthText(data.run) +
         " \u00b7 " + std::to_string(data.run.numReps) + " replicates per panel \u00b7 seed " +
         std::to_string(data.run.seed) +
         "\nP = (k + 1) / (B + 1), with k of the B replicates having a largest G at least as large as the "
         "observed one";
}

void DrawNullFigure(FigureCanvas& canvas, const NullFigureData& data) {
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  canvas.SetColour(c::kWhite);
  cairo_paint(cr);
  cairo_restore(cr);
  const TextStyle titleStyle{kTitleText, true, false, c::kBlack};
  canvas.Text(canvas.Fit(NullFigureTitle(data), titleStyle, kFigureWidth - 12.0), 6.0, 15.0, titleStyle);
  if (data.panels.empty()) {
    DrawNote(canvas, data.note.empty() ? "No panels: the run simulated no recombination parameter." : data.note);
    return;
  }

  const SharedScale scale = FindSharedScale(data);
  const std::size_t count = data.panels.size();
  const int columns = NullFigureColumns(count);
  const int rows = Rows(count);
  const double width = PanelWidth(columns);
  const double height = PanelHeight(columns);
  for (std::size_t i = 0; i < count; ++i) {
    const int row = static_cast<int>(i) / columns;
    const int column = static_cast<int>(i) % columns;
    FigureBox box;
    box.left = kLeft + column * (width + kColumnGap);
    box.right = box.left + width;
    box.top = kTop + row * (height + kRowGap);
    box.bottom = box.top + height;
    // G labels go under every panel with no panel below it.
    const bool gLabels = i + static_cast<std::size_t>(columns) >= count;
    DrawPanel(canvas, data, data.panels[i], scale, box, gLabels, column == 0);
  }
  DrawLegend(canvas, LegendEntries(data, scale), kLeft, kRight, kLegendTop);
  const double gridBottom = kTop + rows * height + (rows - 1) * kRowGap;
  const TextStyle body{kBodyText, false, false, c::kBlack};
  canvas.Text("Largest window G", (kLeft + kRight) / 2.0, gridBottom + kTickSpace + 10.0, body, TextAnchor::kMiddle);
  canvas.Text("Replicates", 13.0, (kTop + gridBottom) / 2.0, body, TextAnchor::kMiddle, true);
  const TextStyle captionStyle{kSmallText, false, false, c::kDarkGrey};
  // The caption's lines, the last at the foot of the page.
  const std::string caption = NullFigureCaption(data);
  // The caption must hold a newline. Without one, cut + 1 would wrap round to 0 and both lines
  // would show the whole text.
  const std::size_t cut = caption.find('\n');
  const double foot = NullFigureHeight(data) - 5.0;
  canvas.Text(canvas.Fit(caption.substr(0, cut), captionStyle, kFigureWidth - 12.0), 6.0, foot - 10.0, captionStyle);
  canvas.Text(canvas.Fit(caption.substr(cut + 1), captionStyle, kFigureWidth - 12.0), 6.0, foot, captionStyle);
}

}  // namespace halvorn
