/*
 * Draws a scan's P-values as stacked panels of one kind: along the genome, against the uniform
 * distribution, or as a histogram. DrawGenomeFigure paints the ground, title and legend, gives
 * each panel a box, and adds the caption last. Each panel function builds its own mappings from
 * values to page positions, draws its marks clipped to the box, and hands the same mappings to the
 * axis helpers so that ticks and marks agree. Genes are tied to positions by index: LayOutGenome
 * returns one optional position per gene, in input order. The canvas and its cairo context are the
 * shared state, so clips are undone and paths consumed before the next step.
 */
#include "figure/genome_figures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <unordered_set>

#include "figure/figure_legend.h"
#include "figure/sliding_window_figure.h"

namespace halvorn {
namespace {

namespace c = figure_colours;

// The left margin must hold what LeftAxis draws outside the box: tick labels ending 5 points from
// it and a title 34 points from it.
constexpr double kLeft = 50.0;
constexpr double kRight = kFigureWidth - 12.0;
constexpr double kLegendTop = 28.0;
constexpr double kFirstPanelTop = 44.0;
constexpr double kPanelGap = 34.0;  // below a panel: its tick labels and axis title
constexpr double kFooter = 26.0;

// The height also serves as the width of a Q-Q box, which DrawGenomeFigure makes square.
// GenomeFigureHeight counts on the same value, so page and panels change together.
double PanelHeight(GenomeFigureKind kind) {
  switch (kind) {
    case GenomeFigureKind::kManhattan:
      return 6.0 * kPointsPerCm;
    case GenomeFigureKind::kQq:
      return 7.0 * kPointsPerCm;
    case GenomeFigureKind::kHistogram:
      break;
  }
  return 5.0 * kPointsPerCm;
}

// Two names compared with their runs of digits as numbers: chr2 before chr10.
bool NaturalLess(const std::string& a, const std::string& b) {
  // i and j move separately because equal numbers may be written with different numbers of digits.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])) != 0) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])) != 0) ++ej;
      std::string na = a.substr(i, ei - i);
      std::string nb = b.substr(j, ej - j);
      // Leading zeros go so that length can stand for size. For a run of zeros alone
      // find_first_not_of gives npos, which min turns into the whole length, leaving an empty
      // string.
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      // The longer number is the larger, and numbers of equal length compare as text, so no run of
      // digits can overflow an integer. In chr2 and chr10 the runs are "2" and "10": one digit
      // against two puts chr2 first.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // One name has run out, so the one with less left over comes first; two names that end together
  // are equivalent.
  return a.size() - i < b.size() - j;
}

// Raising p to the floor keeps P = 0 from becoming infinite. With a floor of 0.001, P = 0 is drawn
// at 3.
double MinusLog10(double p, double floor) { return -std::log10(std::max(p, floor)); }

// The P drawn for P = 0 and the axis' lowest P.
double PFloor(const GenomeFigureData& data) {
  // A positive minimumP given with the data wins over anything found among the genes.
  if (data.minimumP > 0.0) return data.minimumP;
  double smallest = 1.0;
  for (const GenomeGene& gene : data.genes) {
    if (gene.pValue && *gene.pValue > 0.0) smallest = std::min(smallest, *gene.pValue);
  }
  // The floor is at most 1e-3, so when 0.02 is the smallest P the axis still reaches 3. Without
  // the cap, a scan of large P-values would be stretched over the whole panel.
  return std::min(smallest, 1e-3);
}

// A gene without a q-value is not significant, and one exactly at the threshold is.
bool Significant(const GenomeGene& gene, double threshold) { return gene.qValue && *gene.qValue <= threshold; }

// Marks at the same spot of the page drawn once: tens of thousands of genes
// whose marks fall on one another keep a file small without changing what
// is seen.
class MarkSieve {
 public:
  // Returns true for the first mark of a kind in a cell of 0.4 points and false for later ones.
  // Cell and kind are packed into one key, which needs kind from 0 to 7 and gy below 100000 to
  // stay unique. For x = 10, y = 20 and kind 3, gx is 25 and gy 50, giving (2500000 + 50) * 8 + 3
  // = 20000403.
  bool Take(double x, double y, int kind) {
    const auto gx = static_cast<std::int64_t>(std::lround(x * 2.5));
    const auto gy = static_cast<std::int64_t>(std::lround(y * 2.5));
    return seen_.insert((gx * 100000 + gy) * 8 + kind).second;
  }

 private:
  std::unordered_set<std::int64_t> seen_;
};

// Only adds a circle to the current path; the caller fills many at once. The new subpath keeps
// consecutive dots from being joined by lines.
void Dot(cairo_t* cr, double x, double y, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0.0, 2.0 * M_PI);
}

// Like Dot, adds to the path without filling. The point is upwards, to mark a P drawn at the floor
// rather than at its own value.
void Triangle(cairo_t* cr, double x, double y, double half) {
  cairo_move_to(cr, x, y - half);
  cairo_line_to(cr, x + half, y + half * 0.8);
  cairo_line_to(cr, x - half, y + half * 0.8);
  cairo_close_path(cr);
}

// The rectangle joins cairo's current path, so earlier marks must be filled before this, or they
// would be outlined too. Save and restore keep the line width from leaking into later strokes.
void Frame(FigureCanvas& canvas, const FigureBox& box) {
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_set_line_width(cr, 0.6);
  canvas.SetColour(c::kBlack);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The clip lasts until cairo_restore, so callers save the state first and restore it before
// drawing anything that reaches outside the box. cairo_clip also clears the path, leaving it empty
// for the marks.
void Clip(cairo_t* cr, const FigureBox& box) {
  cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_clip(cr);
}

// Ticks and labels of a value axis at the left of box, value v at y(v).
template <typename ToY>
void LeftAxis(FigureCanvas& canvas, const FigureBox& box, double lo, double hi, ToY y, const std::string& title) {
  const TextStyle small{kSmallText, false, false, c::kBlack};
  const std::vector<double> ticks = NiceTicks(lo, hi, 5);
  // The tick spacing is passed on for labelling; a single tick has no neighbour to measure from,
  // so 1.0 stands in.
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
  for (const double tick : ticks) {
    canvas.Line(box.left - 3.0, y(tick), box.left, y(tick), 0.6, c::kBlack);
    canvas.Text(TickLabel(tick, step), box.left - 5.0, y(tick) + 2.9, small, TextAnchor::kEnd);
  }
  canvas.Text(title, box.left - 34.0, (box.top + box.bottom) / 2.0, {kBodyText, false, false, c::kBlack},
              TextAnchor::kMiddle, true);
}

// The horizontal counterpart of LeftAxis, used by the Q-Q and histogram panels. The Manhattan
// panel labels its blocks instead, since positions along the genome have no ticks.
template <typename ToX>
void BottomAxis(FigureCanvas& canvas, const FigureBox& box, double lo, double hi, ToX x, const std::string& title) {
  const TextStyle small{kSmallText, false, false, c::kBlack};
  const std::vector<double> ticks = NiceTicks(lo, hi, 6);
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
  for (const double tick : ticks) {
    canvas.Line(x(tick), box.bottom, x(tick), box.bottom + 3.0, 0.6, c::kBlack);
    canvas.Text(TickLabel(tick, step), x(tick), box.bottom + 12.0, small, TextAnchor::kMiddle);
  }
  canvas.Text(title, (box.left + box.right) / 2.0, box.bottom + 25.0, {kBodyText, false, false, c::kBlack},
              TextAnchor::kMiddle);
}

void PanelName(FigureCanvas& canvas, const FigureBox& box, const GenomeFigureData& data, std::size_t panels) {
  // A single panel has its test named in the figure's title by GenomeFigureTitle, so the name is
  // drawn inside the box only when there are several.
  if (panels < 2) return;
  canvas.TextOnGround(data.testName, box.left + 4.0, box.top + 10.0, {kSmallText, true, false, c::kBlack},
                      TextAnchor::kStart);
}

long TestedCount(const GenomeFigureData& data) {
  return static_cast<long>(
      std::count_if(data.genes.begin(), data.genes.end(), [](const GenomeGene& g) { return g.pValue.has_value(); }));
}

// Draws in layers: shaded blocks, ordinary genes, significant genes, threshold line, frame, then
// gene names. A gene has a layout position only if it has a P-value, so testing layout.x is enough
// before reading pValue.
void DrawManhattan(FigureCanvas& canvas, const GenomeFigureData& data, const FigureBox& box, std::size_t panels) {
  cairo_t* cr = canvas.Cairo();
  const GenomeLayout layout = LayOutGenome(data);
  const double floor = PFloor(data);
  double top = MinusLog10(floor, floor);
  const std::optional<double> thresholdP = GenomeThresholdP(data);
  if (thresholdP) top = std::max(top, MinusLog10(*thresholdP, floor));
  // Room above the highest mark for its name.
  top = std::max(top * 1.2, 1.0);
  // Both divisors are at least 1: LayOutGenome ensures it for layout.end, and the line above for
  // top. This holds even for a panel without genes.
  const auto x = [&](double at) { return box.left + at / layout.end * (box.right - box.left); };
  // Page coordinates grow downwards, so values are subtracted from the bottom. With a floor of
  // 0.001 top is 3.6, and the highest mark, at 3, lies five sixths of the way up.
  const auto y = [&](double v) { return box.bottom - v / top * (box.bottom - box.top); };

  cairo_save(cr);
  Clip(cr, box);
  // Shade every other block so that neighbouring chromosomes part.
  for (std::size_t b = 1; b < layout.blocks.size(); b += 2) {
    cairo_rectangle(cr, x(layout.blocks[b].from), box.top, x(layout.blocks[b].to) - x(layout.blocks[b].from),
                    box.bottom - box.top);
  }
  canvas.SetColour(RgbHex(0xF2F2F2));
  cairo_fill(cr);
  // Marks in two passes: the others, then the significant genes above them.
  MarkSieve sieve;
  std::map<std::size_t, std::size_t> blockOf;
  for (const bool significantPass : {false, true}) {
    // Marks of one colour gather in a single path and are filled together, so each colour needs
    // its own round. Significant genes have one colour and are all drawn in the first round of
    // their pass.
    for (const int colour : {0, 1}) {
      for (std::size_t i = 0; i < data.genes.size(); ++i) {
        const GenomeGene& gene = data.genes[i];
        if (!layout.x[i] || Significant(gene, data.qThreshold) != significantPass) continue;
        // Finds the last block starting at or before the gene. Blocks run from left to right, and
        // the search stops at the first one that starts beyond it.
        std::size_t block = 0;
        while (block + 1 < layout.blocks.size() && *layout.x[i] >= layout.blocks[block + 1].from) ++block;
        if (!significantPass && static_cast<int>(block % 2) != colour) continue;
        if (significantPass && colour == 1) continue;
        const double px = x(*layout.x[i]);
        const double py = y(MinusLog10(*gene.pValue, floor));
        const bool atFloor = *gene.pValue < floor || *gene.pValue <= 0.0;
        // The kind separates both block colours, triangles from dots, and significant genes from
        // the rest, with values 0 to 3 and 4 or 6. A significant gene is therefore not dropped
        // because an ordinary one already took its spot.
        if (!sieve.Take(px, py, (significantPass ? 4 : colour) + (atFloor ? 2 : 0))) continue;
        if (atFloor) {
          Triangle(cr, px, py, 2.2);
        } else {
          Dot(cr, px, py, significantPass ? 1.8 : 1.3);
        }
      }
      canvas.SetColour(significantPass ? c::kVermillion : (colour == 0 ? c::kBlue : c::kSkyBlue));
      cairo_fill(cr);
    }
  }
  // Lifts the clip, so that the line, the frame and the names are not cut at the edge of the box.
  cairo_restore(cr);
  if (thresholdP) {
    canvas.DashedLine(box.left, y(MinusLog10(*thresholdP, floor)), box.right, y(MinusLog10(*thresholdP, floor)), 0.8,
                      c::kBlack, kDashOn, kDashOff);
  }
  Frame(canvas, box);

  // Labels of the most significant genes, each above its mark, none over another.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < data.genes.size(); ++i) {
    if (layout.x[i] && Significant(data.genes[i], data.qThreshold)) order.push_back(i);
  }
  // Smallest q first, then smallest P, since many genes can share a q-value; remaining ties keep
  // input order. The order decides who is named, because earlier names claim their space first.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return *data.genes[a].qValue < *data.genes[b].qValue ||
           (*data.genes[a].qValue == *data.genes[b].qValue && *data.genes[a].pValue < *data.genes[b].pValue);
  });
  const TextStyle labelStyle{kSmallText, false, false, c::kBlack};
  std::vector<PlacedBox> taken;
  int labelled = 0;
  for (const std::size_t i : order) {
    // The limit counts names drawn, not genes tried, so a name skipped for lack of room leaves its
    // turn to the next gene.
    if (labelled == kMostGenomeLabels) break;
    const std::string name = canvas.Fit(data.genes[i].name, labelStyle, 80.0);
    const double width = canvas.TextWidth(name, labelStyle);
    const double px = x(*layout.x[i]);
    // The name sits 4 points above its mark, but its baseline stays at least 9 points below the
    // top of the box so that the letters remain inside.
    const double baseline = std::max(y(MinusLog10(*data.genes[i].pValue, floor)) - 4.0, box.top + 9.0);
    // Centred on the mark unless that would cross the frame. A name 40 points wide whose mark is 5
    // points from the left edge would start 15 points outside, and is moved to 2 points inside.
    const double left = std::clamp(px - width / 2.0, box.left + 2.0, box.right - 2.0 - width);
    const PlacedBox place{"label", left - 1.0, baseline - 7.0, left + width + 1.0, baseline + 2.0};
    // Two boxes overlap when they do so both across and down; boxes that only touch are allowed.
    const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const PlacedBox& other) {
      return place.left < other.right && other.left < place.right && place.top < other.bottom &&
             other.top < place.bottom;
    });
    if (overlaps) continue;
    taken.push_back(place);
    canvas.NoteBox(place);
    canvas.TextOnGround(name, left, baseline, labelStyle, TextAnchor::kStart);
    ++labelled;
  }

  // Dividing by 1.2 takes the headroom back out, so the ticks end near the highest drawable value,
  // while y keeps the full scale.
  LeftAxis(canvas, box, 0.0, top / 1.2, y, "\u2212log\u2081\u2080 P");
  const TextStyle small{kSmallText, false, false, c::kBlack};
  // Starts far to the left so that the first block passes the spacing test.
  double lastRight = -1e9;
  for (const GenomeBlock& block : layout.blocks) {
    const double mid = (x(block.from) + x(block.to)) / 2.0;
    const double width = canvas.TextWidth(block.label, small);
    // Leaves out a label that would come within 3 points of the previous one, or whose block is
    // under 1 point wide. lastRight moves only when a label is drawn, so a skipped one takes no
    // room.
    if (mid - width / 2.0 < lastRight + 3.0 || x(block.to) - x(block.from) < 1.0) continue;
    canvas.Text(block.label, mid, box.bottom + 11.0, small, TextAnchor::kMiddle);
    lastRight = mid + width / 2.0;
  }
  canvas.Text(layout.byChromosome ? "Chromosome" : "Gene, in input order (no coordinates)",
              (box.left + box.right) / 2.0, box.bottom + 24.0, {kBodyText, false, false, c::kBlack},
              TextAnchor::kMiddle);
  PanelName(canvas, box, data, panels);
}

void DrawQq(FigureCanvas& canvas, const GenomeFigureData& data, const FigureBox& box, std::size_t panels) {
  cairo_t* cr = canvas.Cairo();
  const double floor = PFloor(data);
  std::vector<double> ps;
  for (const GenomeGene& gene : data.genes) {
    if (gene.pValue) ps.push_back(*gene.pValue);
  }
  // After sorting, a value's index gives its rank and with it the expected P. The link to the
  // genes is lost, so significance is later decided from the P-value alone.
  std::sort(ps.begin(), ps.end());
  const auto n = static_cast<long>(ps.size());
  // The smallest of n values is expected at 0.5 / n, the furthest right a mark can lie: for n =
  // 1000, 3.30. Without any P-values, 1.0 keeps the scale from dividing by zero.
  const double expectedTop = n > 0 ? -std::log10(0.5 / static_cast<double>(n)) : 1.0;
  const double observedTop = std::max(MinusLog10(floor, floor), expectedTop);
  const double xTop = expectedTop * 1.05;
  const double yTop = observedTop * 1.05;
  const auto x = [&](double v) { return box.left + v / xTop * (box.right - box.left); };
  const auto y = [&](double v) { return box.bottom - v / yTop * (box.bottom - box.top); };

  cairo_save(cr);
  Clip(cr, box);
  if (n > 0) {
    // The band at about 200 ranks spread evenly in -log10 of the expected P.
    std::vector<std::pair<double, std::pair<double, double>>> band;
    long last = -1;
    for (int step = 0; step <= 200; ++step) {
      const double e = expectedTop * static_cast<double>(step) / 200.0;
      // Inverts the expected P of rank k, (k - 0.5) / n. With n = 1000 and step 100, e is 1.65, n
      // times 10 to the -e is 22.36, and k becomes 23. Step 0 gives n + 0.5, which the clamp
      // brings back to n.
      long k = std::lround(static_cast<double>(n) * std::pow(10.0, -e) + 0.5);
      k = std::clamp(k, 1L, n);
      // Ranks fall as e grows, so repeats are adjacent and comparing with the last one finds them.
      // Each rank costs two bisections in UniformOrderBand.
      if (k == last) continue;
      last = k;
      const auto [lo, hi] = UniformOrderBand(k, n);
      band.push_back({-std::log10((static_cast<double>(k) - 0.5) / static_cast<double>(n)), {lo, hi}});
    }
    std::sort(band.begin(), band.end());
    // Traces the band as one closed outline: out along the low quantiles, which lie higher on the
    // page because a small P has a large -log10, and back along the high ones.
    for (std::size_t i = 0; i < band.size(); ++i) {
      const double yy = y(MinusLog10(band[i].second.first, 1e-300));
      if (i == 0) {
        cairo_move_to(cr, x(band[i].first), yy);
      } else {
        cairo_line_to(cr, x(band[i].first), yy);
      }
    }
    for (std::size_t i = band.size(); i-- > 0;)
      cairo_line_to(cr, x(band[i].first), y(-std::log10(band[i].second.second)));
    cairo_close_path(cr);
    canvas.SetColour(c::kLightGrey);
    cairo_fill(cr);
  }
  // Ends at the shorter of the two scales, so the line of equality stays inside the box when the
  // axes differ.
  canvas.Line(x(0.0), y(0.0), x(std::min(xTop, yTop)), y(std::min(xTop, yTop)), 0.8, c::kDarkGrey);
  MarkSieve sieve;
  // The genes' q-values rise with their P-values, so the significant genes
  // are the smallest P-values up to the threshold's.
  const std::optional<double> thresholdP = GenomeThresholdP(data);
  for (const bool significantPass : {false, true}) {
    for (long i = 0; i < n; ++i) {
      const double p = ps[static_cast<std::size_t>(i)];
      const bool significant = thresholdP && p <= *thresholdP;
      if (significant != significantPass) continue;
      // With i counted from 0, this is the same expected P as the band's (k - 0.5) / n for k = i +
      // 1, so marks and band line up.
      const double px = x(-std::log10((static_cast<double>(i) + 0.5) / static_cast<double>(n)));
      const double py = y(MinusLog10(p, floor));
      if (!sieve.Take(px, py, significant ? 1 : 0)) continue;
      if (p < floor || p <= 0.0) {
        Triangle(cr, px, py, 2.2);
      } else {
        Dot(cr, px, py, 1.5);
      }
    }
    canvas.SetColour(significantPass ? c::kVermillion : c::kBlue);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  Frame(canvas, box);
  LeftAxis(canvas, box, 0.0, yTop / 1.05, y, "Observed \u2212log\u2081\u2080 P");
  BottomAxis(canvas, box, 0.0, xTop / 1.05, x, "Expected \u2212log\u2081\u2080 P (uniform)");
  PanelName(canvas, box, data, panels);
}

void DrawHistogram(FigureCanvas& canvas, const GenomeFigureData& data, const FigureBox& box, std::size_t panels) {
  cairo_t* cr = canvas.Cairo();
  constexpr int kBins = 20;
  std::array<long, kBins> counts{};
  for (const GenomeGene& gene : data.genes) {
    if (!gene.pValue) continue;
    // P = 0.07 gives 1.4 and falls in bin 1. P = 1 gives 20, which the clamp puts in the last bin.
    const int bin = std::clamp(static_cast<int>(std::floor(*gene.pValue * kBins)), 0, kBins - 1);
    ++counts[static_cast<std::size_t>(bin)];
  }
  const long tested = TestedCount(data);
  const double expected = static_cast<double>(tested) / kBins;
  // A tenth of headroom over the tallest bar or the expected line; the added 1 keeps top positive
  // when no gene has a P-value.
  const double top =
      std::max(static_cast<double>(*std::max_element(counts.begin(), counts.end())), expected) * 1.1 + 1.0;
  const auto x = [&](double p) { return box.left + p * (box.right - box.left); };
  const auto y = [&](double count) { return box.bottom - count / top * (box.bottom - box.top); };
  cairo_save(cr);
  Clip(cr, box);
  for (int b = 0; b < kBins; ++b) {
    const double count = static_cast<double>(counts[static_cast<std::size_t>(b)]);
    // An empty bin would leave a rectangle without height, whose white outline would still be
    // stroked along the axis.
    if (count == 0.0) continue;
    cairo_rectangle(cr, x(b / static_cast<double>(kBins)), y(count), x(1.0 / kBins) - x(0.0), box.bottom - y(count));
  }
  canvas.SetColour(c::kSkyBlue);
  // Keeps the path after filling, so that the same rectangles can be outlined in white, which
  // parts neighbouring bars.
  cairo_fill_preserve(cr);
  canvas.SetColour(c::kWhite);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
  canvas.DashedLine(box.left, y(expected), box.right, y(expected), 0.8, c::kBlack, kDashOn, kDashOff);
  cairo_restore(cr);
  Frame(canvas, box);
  LeftAxis(canvas, box, 0.0, top, y, "Genes");
  BottomAxis(canvas, box, 0.0, 1.0, x, "P-value");
  PanelName(canvas, box, data, panels);
}

// The threshold comes from the first panel, while each panel colours its marks by its own, so the
// legend fits them all only when they share one.
std::vector<LegendEntry> LegendEntries(GenomeFigureKind kind, const GenomeFigureData& first) {
  const std::string q = "q \u2264 " + TickLabel(first.qThreshold, first.qThreshold < 0.1 ? 0.01 : 0.1);
  switch (kind) {
    case GenomeFigureKind::kManhattan:
      return {{LegendMark::kCircle, c::kBlue, "Gene"},
              {LegendMark::kCircle, c::kVermillion, "Gene with " + q + " (named)"},
              {LegendMark::kDashedLine, c::kBlack, "Largest P with " + q}};
    case GenomeFigureKind::kQq:
      return {{LegendMark::kCircle, c::kBlue, "Gene"},
              {LegendMark::kCircle, c::kVermillion, "Gene with " + q},
              {LegendMark::kBox, c::kLightGrey, "95% band of uniform P-values"},
              {LegendMark::kThinLine, c::kDarkGrey, "Observed = expected"}};
    case GenomeFigureKind::kHistogram:
      break;
  }
  return {{LegendMark::kBox, c::kSkyBlue, "Genes per 0.05 of P"},
          {LegendMark::kDashedLine, c::kBlack, "Expected with uniform P-values"}};
}

// Regularised incomplete beta I_x(a, b) by its continued fraction.
double IncompleteBeta(double a, double b, double xv) {
  // The ends are answered directly, as the logarithms below would be infinite there.
  if (xv <= 0.0) return 0.0;
  if (xv >= 1.0) return 1.0;
  // Evaluates the continued fraction by the modified Lentz method: each round applies one even and
  // one odd term as factors to h. Denominators near zero are replaced by kTiny so that no division
  // fails, and the loop stops once a factor is within 1e-12 of 1.
  const auto fraction = [](double aa, double bb, double xx) {
    constexpr double kTiny = 1e-300;
    double cc = 1.0;
    double d = 1.0 - (aa + bb) * xx / (aa + 1.0);
    if (std::abs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
      const double md = m;
      double numerator = md * (bb - md) * xx / ((aa + 2.0 * md - 1.0) * (aa + 2.0 * md));
      d = 1.0 + numerator * d;
      d = std::abs(d) < kTiny ? kTiny : d;
      cc = 1.0 + numerator / cc;
      cc = std::abs(cc) < kTiny ? kTiny : cc;
      d = 1.0 / d;
      h *= d * cc;
      numerator = -(aa + md) * (aa + bb + md) * xx / ((aa + 2.0 * md) * (aa + 2.0 * md + 1.0));
      d = 1.0 + numerator * d;
      d = std::abs(d) < kTiny ? kTiny : d;
      cc = 1.0 + numerator / cc;
      cc = std::abs(cc) < kTiny ? kTiny : cc;
      d = 1.0 / d;
      const double delta = d * cc;
      h *= delta;
      if (std::abs(delta - 1.0) < 1e-12) break;
    }
    return h;
  };
  // Worked out in logarithms because the gamma functions overflow for large a and b; log1p keeps
  // precision for a tiny xv.
  const double logFront = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(xv) + b * std::log1p(-xv);
  // The fraction converges quickly only below this point; above it, I_x(a, b) = 1 - I_(1-x)(b, a)
  // is used, with the same front factor. For a = b = 1 the switch is at 0.5, so 0.8 is found as 1
  // - 0.2.
  if (xv < (a + 1.0) / (a + b + 2.0)) return std::exp(logFront) * fraction(a, b, xv) / a;
  return 1.0 - std::exp(logFront) * fraction(b, a, 1.0 - xv) / b;
}

// The q-quantile of Beta(a, b), by bisection on the logarithm of x.
double BetaQuantile(double a, double b, double q) {
  // The search covers x from about 1e-304 to 1. Working on the logarithm gives tiny quantiles, as
  // for the lowest ranks of a large scan, the same relative precision as large ones. It relies on
  // IncompleteBeta rising with x.
  double lo = -700.0;
  double hi = 0.0;
  for (int k = 0; k < 80; ++k) {
    const double mid = (lo + hi) / 2.0;
    if (IncompleteBeta(a, b, std::exp(mid)) < q) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::exp((lo + hi) / 2.0);
}

}  // namespace

// The largest P among the significant genes, or nullopt when there is none. With a threshold of
// 0.05 and genes of P 0.001, 0.004 and 0.02 with q 0.01, 0.04 and 0.1, the result is 0.004.
std::optional<double> GenomeThresholdP(const GenomeFigureData& data) {
  std::optional<double> threshold;
  for (const GenomeGene& gene : data.genes) {
    if (gene.pValue && Significant(gene, data.qThreshold)) threshold = std::max(threshold.value_or(0.0), *gene.pValue);
  }
  return threshold;
}

// Works in two passes, since a chromosome's offset depends on the spans of those before it. Spans
// of 100 and 300 give a gap of 2 and blocks 0 to 100 and 102 to 402; a gene from 10 to 30 on the
// second lies at 122. Genes without a P-value keep nullopt and do not widen a span.
GenomeLayout LayOutGenome(const GenomeFigureData& data) {
  GenomeLayout layout;
  layout.x.assign(data.genes.size(), std::nullopt);
  // Chromosome spans: each from 0 to its last gene's end.
  std::map<std::string, double, decltype(&NaturalLess)> spans(&NaturalLess);
  std::vector<std::size_t> unplaced;
  for (std::size_t i = 0; i < data.genes.size(); ++i) {
    const GenomeGene& gene = data.genes[i];
    if (!gene.pValue) continue;
    if (gene.chromosome && gene.start) {
      double& span = spans[*gene.chromosome];
      span = std::max(span, gene.end.value_or(*gene.start));
    } else {
      unplaced.push_back(i);
    }
  }
  double total = 0.0;
  // A span counts as at least 1, here and below, so a chromosome whose genes all lie at 0 still
  // gets a block.
  for (const auto& [name, span] : spans) total += std::max(span, 1.0);
  const double gap = total * 0.005;
  std::map<std::string, double> offsets;
  double at = 0.0;
  layout.byChromosome = !spans.empty();
  for (const auto& [name, span] : spans) {
    offsets[name] = at;
    layout.blocks.push_back({name, at, at + std::max(span, 1.0)});
    at += std::max(span, 1.0) + gap;
  }
  for (std::size_t i = 0; i < data.genes.size(); ++i) {
    const GenomeGene& gene = data.genes[i];
    if (!gene.pValue || !gene.chromosome || !gene.start) continue;
    layout.x[i] = offsets[*gene.chromosome] + (*gene.start + gene.end.value_or(*gene.start)) / 2.0;
  }
  if (!unplaced.empty()) {
    // Alone, genes without a place take one step each; beside chromosomes,
    // a block a tenth of the genome wide, at least.
    const double width =
        spans.empty() ? static_cast<double>(unplaced.size()) : std::max(total * 0.1, total / 40.0 * 1.0);
    // Each gene sits in the middle of its step: four genes alone get a width of 4 and positions
    // 0.5, 1.5, 2.5 and 3.5.
    const double step = width / static_cast<double>(unplaced.size());
    for (std::size_t k = 0; k < unplaced.size(); ++k) {
      layout.x[unplaced[k]] = at + step * (static_cast<double>(k) + 0.5);
    }
    layout.blocks.push_back({spans.empty() ? std::string() : std::string("no position"), at, at + width});
    at += width;
  }
  layout.end = std::max(at, 1.0);
  return layout;
}

std::pair<double, double> UniformOrderBand(long k, long n) {
  const auto a = static_cast<double>(k);
  const auto b = static_cast<double>(n - k + 1);
  return {BetaQuantile(a, b, 0.025), BetaQuantile(a, b, 0.975)};
}

// Must agree with the placing of boxes in DrawGenomeFigure, which repeats the panel height plus
// kPanelGap. An empty list is given the height of one panel.
double GenomeFigureHeight(GenomeFigureKind kind, std::size_t panels) {
  const auto count = static_cast<double>(std::max<std::size_t>(panels, 1));
  return kFirstPanelTop + count * (PanelHeight(kind) + kPanelGap) + kFooter - 10.0;
}

std::string GenomeFigureTitle(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels) {
  const std::string study = panels.empty() || panels.front().studyName.empty() ? "Scan" : panels.front().studyName;
  const std::string test = panels.size() == 1 ? " (" + panels.front().testName + ")" : std::string();
  switch (kind) {
    case GenomeFigureKind::kManhattan:
      return study + ": \u2212log\u2081\u2080 P " +
             (panels.empty() || LayOutGenome(panels.front()).byChromosome ? "along the genome"
                                                                          : "by gene, in input order") +
             test;
    case GenomeFigureKind::kQq:
      return study + ": P-values against the uniform" + test;
    case GenomeFigureKind::kHistogram:
      break;
  }
  return study + ": distribution of the P-values" + test;
}

std::string GenomeFigureCaption(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels) {
  if (panels.empty()) return {};
  const GenomeFigureData& first = panels.front();
  std::string text = std::to_string(TestedCount(first)) + " genes tested";
  const long significant = static_cast<long>(std::count_if(
      first.genes.begin(), first.genes.end(), [&](const GenomeGene& g) { return Significant(g, first.qThreshold); }));
  // The count covers the first panel only, so it is left out when several panels are drawn.
  if (panels.size() == 1)
    text += " \u00b7 " + std::to_string(significant) + " with q \u2264 " + FixedText(first.qThreshold, 2);
  if (kind == GenomeFigureKind::kManhattan) {
    text += LayOutGenome(first).byChromosome ? " \u00b7 genes at their midpoints along the chromosomes"
                                             : " \u00b7 genes in input order (no coordinates)";
  }
  // The note explains the triangles, so it stands only when one is drawn.
  const bool anyAtFloor = std::any_of(panels.begin(), panels.end(), [](const GenomeFigureData& panel) {
    const double lowest = PFloor(panel);
    return std::any_of(panel.genes.begin(), panel.genes.end(),
                       [lowest](const GenomeGene& g) { return g.pValue && (*g.pValue < lowest || *g.pValue <= 0.0); });
  });
  if (kind != GenomeFigureKind::kHistogram && anyAtFloor) {
    char floor[32];
    std::snprintf(floor, sizeof floor, "%.3g", PFloor(first));
    text += " \u00b7 \u25b2: P = 0 (no replicate at least as large), drawn at P = " + std::string(floor);
  }
  return text;
}

void DrawGenomeFigure(FigureCanvas& canvas, GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels) {
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  // Paints the whole page white, so it has to come before everything else.
  canvas.SetColour(c::kWhite);
  cairo_paint(cr);
  cairo_restore(cr);
  const TextStyle titleStyle{kTitleText, true, false, c::kBlack};
  canvas.Text(canvas.Fit(GenomeFigureTitle(kind, panels), titleStyle, kFigureWidth - 12.0), 6.0, 15.0, titleStyle);
  if (panels.empty()) return;
  // The panels start at a fixed height whatever the number of legend rows. Rows centred at 28 and
  // 39 stay above the first panel at 44; a third would fall inside it.
  DrawLegend(canvas, LegendEntries(kind, panels.front()), kLeft, kRight, kLegendTop);
  const double height = PanelHeight(kind);
  for (std::size_t i = 0; i < panels.size(); ++i) {
    FigureBox box;
    box.top = kFirstPanelTop + static_cast<double>(i) * (height + kPanelGap);
    box.bottom = box.top + height;
    box.left = kLeft;
    box.right = kRight;
    switch (kind) {
      case GenomeFigureKind::kManhattan:
        DrawManhattan(canvas, panels[i], box, panels.size());
        break;
      case GenomeFigureKind::kQq:
        // A square box keeps the diagonal at 45 degrees when the axes match.
        box.right = box.left + height;
        DrawQq(canvas, panels[i], box, panels.size());
        break;
      case GenomeFigureKind::kHistogram:
        DrawHistogram(canvas, panels[i], box, panels.size());
        break;
    }
  }
  const TextStyle captionStyle{kSmallText, false, false, c::kDarkGrey};
  // Placed from the bottom of the page, 5 points up, using the same height function that sizes the
  // figure.
  canvas.Text(canvas.Fit(GenomeFigureCaption(kind, panels), captionStyle, kFigureWidth - 12.0), 6.0,
              GenomeFigureHeight(kind, panels.size()) - 5.0, captionStyle);
}

}  // namespace halvorn
