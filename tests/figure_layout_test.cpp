// Where the figures put their notes, labels and legends on the cases that
// once went wrong, checked on the canvas' record of what it placed; the
// genome figures' layout; and the same figure giving the same bytes.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "figure/figure_canvas.h"
#include "figure/figure_data.h"
#include "figure/figure_files.h"
#include "figure/figure_legend.h"
#include "figure/genome_figures.h"
#include "figure/null_distribution_figure.h"
#include "figure/sliding_window_figure.h"
#include "scan_view_fixture.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::ReadFile;
using test_support::TempFolder;

// Holds copies of the canvas' three lists, so a test can read them after the canvas, the context
// and the surface are gone.
struct Recorded {
  std::vector<PlacedText> texts;
  std::vector<PlacedLine> lines;
  std::vector<PlacedBox> boxes;
};

// What a drawing placed, drawn on a recording surface without glyphs.
template <typename Draw>
Recorded Record(Draw draw) {
  // Null extents make the recording surface unbounded, so the helper needs no page size from the
  // drawing.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
  cairo_t* cr = cairo_create(surface);
  Recorded recorded;
  {
    // The canvas draws through cr, so this inner scope ends its life before cairo_destroy. The
    // lists are copied out while it still exists.
    FigureCanvas canvas(cr, false);
    draw(canvas);
    recorded = {canvas.Texts(), canvas.Lines(), canvas.Boxes()};
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  ReleaseFontCaches();
  return recorded;
}

// Returns the first text, in the order recorded, that starts with the given words, or null when
// there is none. The pointer leads into the argument, so the Recorded must outlive it.
const PlacedText* FindText(const Recorded& recorded, const std::string& begin) {
  for (const PlacedText& text : recorded.texts) {
    // Searching backwards from position 0 can match only at position 0, which makes this a prefix
    // test.
    if (text.text.rfind(begin, 0) == 0) return &text;
  }
  return nullptr;
}

// The bundled example's shape with w = 20: 55 sites over 2400 bp, the windows
// running from 0.75 down to 0.2, a lower bound at 0.15 and no upper one.
SlidingWindowFigureData LowerBoundOnly() {
  SlidingWindowFigureData data;
  data.run = {"Example gene", 12, 2400, 0, 1000, 1};
  data.windowSize = 20;
  data.numVarSites = 55;
  data.wholeProportion = 30.0 / 55.0;
  data.axisStart = 0.0;
  data.axisEnd = 2400.0;
  // 55 sites hold 55 - 20 + 1 = 36 windows of 20. Their midpoints run from 370 to 370 + 43 * 35 =
  // 1875, and the last proportion is 0.75 - 0.55 = 0.2.
  for (int s = 0; s < 36; ++s) {
    WindowPoint window;
    window.midpoint = 370.0 + 43.0 * s;
    window.proportion = 0.75 - 0.55 * s / 35.0;
    window.pValue = 0.2;
    data.windows.push_back(window);
  }
  // The last site lies at 77 + 42 * 54 = 2345, still inside the axis that ends at 2400.
  for (int i = 0; i < 55; ++i) data.sites.push_back({77.0 + 42.0 * i, i % 2 == 0});
  data.boundsState = BoundsState::kLowerOnly;
  data.lowerBound = 0.15;
  data.criticalG = 16.8;
  data.boundsRecomb = 10.0;
  data.boundsNote =
      "No upper P < 0.05 bound: no window of 20 sites with more polymorphisms reaches G \u2265 16.8 "
      "(R\u00a0=\u00a010).";
  return data;
}

// Draws the figure with the lower bound at three heights, as the bound's line and its label move
// with the value while the note has to stay clear of both. The note is taken to be the only box
// the drawing records.
TEST(FigureLayoutTest, TheBoundsNoteCrossesNoLineAndNoLabel) {
  for (const double lower : {0.15, 0.05, 0.5}) {
    SlidingWindowFigureData data = LowerBoundOnly();
    data.lowerBound = lower;
    const Recorded drawn = Record([&](FigureCanvas& canvas) { DrawSlidingWindowFigure(canvas, data); });
    ASSERT_EQ(drawn.boxes.size(), 1u);
    const PlacedBox& note = drawn.boxes.front();
    const FigureBox plot = SlidingWindowPlotBox();
    for (const PlacedLine& line : drawn.lines) {
      // Picks the horizontal lines that span the whole width of the plot, so ticks and other short
      // strokes are left out. The next test also drops those at the plot's top and bottom edges.
      const bool acrossThePlot = line.y0 == line.y1 && line.x0 <= plot.left && line.x1 >= plot.right;
      if (!acrossThePlot || line.y0 <= plot.top || line.y0 >= plot.bottom) continue;
      EXPECT_FALSE(line.y0 >= note.top && line.y0 <= note.bottom) << "a line at y " << line.y0 << " crosses the note";
    }
    const PlacedText* label = FindText(drawn, "P < 0.05 (");
    ASSERT_NE(label, nullptr);
    // The label is taken to reach from 8 above its y to 2 below it, with y growing downwards: at y
    // = 100 it covers 92 to 102. One true condition of the four is enough to keep the two apart.
    const bool apart = label->y + 2.0 < note.top || label->y - 8.0 > note.bottom || label->Right() < note.left ||
                       label->Left() > note.right;
    EXPECT_TRUE(apart) << "the bound's label lies under the note, lower bound " << lower;
  }
}

TEST(FigureLayoutTest, TheLegendNamesOnlyWhatIsDrawn) {
  SlidingWindowFigureData data = LowerBoundOnly();
  // Captures data by reference, so each call builds the entries anew from the changes made since
  // the last one.
  const auto texts = [&] {
    std::vector<std::string> out;
    for (const LegendEntry& entry : SlidingWindowLegendEntries(data)) out.push_back(entry.text);
    return out;
  };
  // The whole gene's 30 / 55 = 0.545 shows as 0.55. With one bound set the entry says "bound";
  // with both, below, it says "bounds".
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"Window, at its midpoint", "P < 0.05 bound (R = 10)", "Whole gene (0.55)"}));
  data.windows[3].significant = true;
  data.upperBound = 0.9;
  EXPECT_EQ(texts(), (std::vector<std::string>{"Window, at its midpoint", "Window with P < 0.05",
                                               "P < 0.05 bounds (R = 10)", "Whole gene (0.55)"}));
  data.upperBound.reset();
  data.lowerBound.reset();
  // Window 3 is still significant, so the three left are the plain window, the significant window
  // and the whole gene.
  EXPECT_EQ(texts().size(), 3u);  // no bound entry
}

TEST(FigureLayoutTest, LegendRowsAreFilledEvenly) {
  const Recorded drawn = Record([](FigureCanvas& canvas) {
    const TextStyle style{kSmallText, false, false, figure_colours::kBlack};
    std::vector<LegendEntry> entries(5, {LegendMark::kThinLine, figure_colours::kBlack, "Entry of a legend"});
    // Room for four entries on a row and not five.
    const double entry = 16.0 + 4.0 + canvas.TextWidth(entries.front().text, style);
    // The width is four entries, the three gaps of 12 between them and 1 to spare. Filling the
    // first row to its end would leave the fifth entry alone on the second; 3 and 2 is a split
    // that passes.
    DrawLegend(canvas, entries, 0.0, 4.0 * entry + 3.0 * 12.0 + 1.0, 20.0);
  });
  // Texts count as one row only when their y is exactly equal, so a legend must give the entries
  // of a row the very same value.
  std::map<double, int> perRow;
  for (const PlacedText& text : drawn.texts) ++perRow[text.y];
  ASSERT_EQ(perRow.size(), 2u);
  for (const auto& [y, count] : perRow) EXPECT_GE(count, 2) << "a lone entry on the row at " << y;
}

// Puts the observed value's line at the right edge of each panel, where it could run through the
// P-value's text, and checks that text against the tall vertical lines beside it.
TEST(FigureLayoutTest, TheNullPanelsPValueKeepsClearOfTheObservedLine) {
  NullFigureData data;
  data.run = {"Example gene", 12, 2400, 0, 1000, 1};
  data.gTestsDone = true;
  data.observedMaxG = 80.0;  // the largest value drawn: its line at the right edge
  data.observedMaxGWindowSize = 17;
  for (const double recomb : {0.0, 10.0}) {
    NullPanel panel;
    panel.recomb = recomb;
    // The two filled bins add up to 900 + 100 = 1000, the number of replicates behind the P-value
    // below.
    panel.bins.assign(1001, 0);
    panel.bins[30] = 900;
    panel.bins[50] = 100;
    panel.critical95 = 4.0;
    panel.critical99 = 5.0;
    // The P-value is (k + 1) / (B + 1), so it cannot be zero: 1 / 1001 shows as 0.000999.
    panel.pValue = 1.0 / 1001.0;  // k = 0 of B = 1000
    data.panels.push_back(panel);
  }
  const Recorded drawn = Record([&](FigureCanvas& canvas) { DrawNullFigure(canvas, data); });
  int pTexts = 0;
  for (const PlacedText& text : drawn.texts) {
    if (text.text != "P = 0.000999") continue;
    ++pTexts;
    for (const PlacedLine& line : drawn.lines) {
      // The height limit of 20 leaves out ticks. The line must also share some height with the
      // text, taken as the 8 units above its y, before its x matters.
      const bool tallVertical = line.x0 == line.x1 && std::abs(line.y1 - line.y0) > 20.0;
      const bool besideText = std::min(line.y0, line.y1) < text.y && std::max(line.y0, line.y1) > text.y - 8.0;
      if (!tallVertical || !besideText) continue;
      EXPECT_FALSE(line.x0 >= text.Left() - 1.5 && line.x0 <= text.Right() + 1.5)
          << "the line at x " << line.x0 << " crosses \"" << text.text << "\"";
    }
  }
  // One text for each of the two panels. Without this count the loop would also pass if no text
  // matched.
  EXPECT_EQ(pTexts, 2);
  EXPECT_NE(NullFigureCaption(data).find("at least as large"), std::string::npos);
  EXPECT_EQ(NullFigureCaption(data).find("larger"), std::string::npos);
}

TEST(FigureLayoutTest, CaptionAndAxisNameTheSameLength) {
  SlidingWindowFigureData data = LowerBoundOnly();
  data.run.sequenceLength = 950;
  // The sites now run from 20 to 20 + 21 * 54 = 1154: past the simulated length of 950, but within
  // the 1200 columns of the alignment.
  for (std::size_t i = 0; i < data.sites.size(); ++i) data.sites[i].position = 20.0 + 21.0 * static_cast<double>(i);
  UseAlignmentAxis(data, 1200);
  EXPECT_DOUBLE_EQ(data.axisEnd, 1200.0);
  EXPECT_NE(SlidingWindowFigureCaption(data).find("alignment of 1200 columns, simulated length 950 bp"),
            std::string::npos);
  const Recorded drawn = Record([&](FigureCanvas& canvas) { DrawSlidingWindowFigure(canvas, data); });
  EXPECT_NE(FindText(drawn, "Alignment column"), nullptr);
  EXPECT_EQ(FindText(drawn, "Position (bp)"), nullptr);
}

TEST(FigureLayoutTest, PValuesShowThreeSignificantDigitsAndNeverZero) {
  // The P-values of the form 1 / (B + 1) are the smallest a run can give. The last case shows a
  // carry: 0.0000099999 has its first digit in the sixth decimal, so it gets eight decimals and
  // rounds up to 0.00001000.
  const std::pair<double, const char*> cases[] = {
      {1.0 / 1001.0, "0.000999"}, {13.0 / 1001.0, "0.0130"},     {0.5, "0.500"}, {1.0, "1.00"},
      {1.0 / 101.0, "0.00990"},   {1.0 / 100001.0, "0.00001000"}};
  for (const auto& [p, text] : cases) EXPECT_EQ(FigurePValueText(p), text) << p;
}

TEST(FigureLayoutTest, TheGenesPValuesStandUnderTheTitle) {
  RunParameters params;
  params.NumRecomb = 2;
  // The arrays are filled from index 1, and the third argument of GenePValueText is such an index:
  // 2 picks R = 10 here.
  params.RecombArray[1] = 0.0;
  params.RecombArray[2] = 10.0;
  TailCounts counts;
  counts.MaxGTailCount[2] = 17;
  counts.RunsTailCount[2] = 343;
  counts.KSTailCount[2] = 16;
  counts.AvgGTailCount[2] = 26;
  // Each count k becomes (k + 1) / (1000 + 1): 17 gives 18 / 1001 = 0.0180, and 343 gives 344 /
  // 1001 = 0.344.
  EXPECT_EQ(GenePValueText(counts, params, 2, true, 1000),
            "Gene P-values (R = 10): max G 0.0180 \u00b7 runs 0.344 \u00b7 K-S 0.0170 \u00b7 avg. G 0.0270 (other "
            "R: see the report)");
  params.NumRecomb = 1;
  params.RecombArray[1] = 10.0;
  counts.RunsTailCount[1] = 1;
  // With false for the G tests, max G and avg. G drop out, and with a single R so does the pointer
  // to the report. Of 4 replicates, a count of 1 gives 2 / 5 and a count of 0 gives 1 / 5.
  EXPECT_EQ(GenePValueText(counts, params, 1, false, 4), "Gene P-values (R = 10): runs 0.400 \u00b7 K-S 0.200");
  SlidingWindowFigureData data = LowerBoundOnly();
  data.pValueText = GenePValueText(counts, params, 1, false, 4);
  const Recorded drawn = Record([&](FigureCanvas& canvas) { DrawSlidingWindowFigure(canvas, data); });
  EXPECT_NE(FindText(drawn, "Gene P-values (R = 10)"), nullptr);
}

TEST(FigureLayoutTest, RecombinationParametersHaveOneForm) {
  EXPECT_EQ(RecombLabel(10.0), "R = 10");
  EXPECT_EQ(RecombLabel(12.5), "R = 12.5");
  EXPECT_EQ(RecombLabel(0.25, true), "R\u00a0=\u00a00.25");  // never parted by a wrapped line
}

// Each format twice, the PDF a second apart: the same bytes.
TEST(FigureBytesTest, TheSameFigureGivesTheSameBytes) {
  const SlidingWindowFigureData data = LowerBoundOnly();
  const char* saved = std::getenv("SOURCE_DATE_EPOCH");
  // The value is copied because changing the environment may invalidate the pointer from getenv.
  // Later the pointer is only compared with null, to tell an unset variable from an empty one.
  const std::string savedValue = saved != nullptr ? saved : "";
  ::unsetenv("SOURCE_DATE_EPOCH");
  for (const FigureFormat format : {FigureFormat::kSvg, FigureFormat::kPng, FigureFormat::kPdf}) {
    const std::string first = RenderSlidingWindowFigure(data, format);
    // A PDF's creation date counts whole seconds, so a wait of more than one second would expose a
    // date taken from the clock.
    if (format == FigureFormat::kPdf) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(first, RenderSlidingWindowFigure(data, format)) << static_cast<int>(format);
  }
  ::setenv("SOURCE_DATE_EPOCH", "86400", 1);
  const std::string dated = RenderSlidingWindowFigure(data, FigureFormat::kPdf);
  // 86400 seconds is one day after the epoch, hence 2 January 1970 at midnight UTC.
  EXPECT_NE(dated.find("/CreationDate (19700102000000Z)"), std::string::npos);
  // Puts the environment back for the tests that follow in the same process. The checks above are
  // EXPECTs, which do not return early, so a failed one still leads here.
  if (saved != nullptr) {
    ::setenv("SOURCE_DATE_EPOCH", savedValue.c_str(), 1);
  } else {
    ::unsetenv("SOURCE_DATE_EPOCH");
  }
}

TEST(GenomeFigureTest, ChromosomesInNaturalOrderThenGenesWithoutAPlace) {
  GenomeFigureData data;
  const auto gene = [](std::string name, std::optional<std::string> chromosome, double start, std::optional<double> p) {
    GenomeGene g;
    g.name = std::move(name);
    g.chromosome = std::move(chromosome);
    // A gene without a chromosome gets no start either; the 0 passed for it is ignored.
    if (g.chromosome) g.start = start;
    g.pValue = p;
    return g;
  };
  data.genes = {gene("a", "chr10", 100, 0.5), gene("b", std::nullopt, 0, 0.2), gene("c", "chr2", 500, 0.01),
                gene("d", "chr2", 100, 0.3),  gene("e", std::nullopt, 0, 0.9), gene("f", "chr10", 50, std::nullopt)};
  const GenomeLayout layout = LayOutGenome(data);
  ASSERT_GE(layout.blocks.size(), 3u);
  // Plain string order would put chr10 before chr2, so the number in the name has to be compared
  // as a number.
  EXPECT_EQ(layout.blocks[0].label, "chr2");
  EXPECT_EQ(layout.blocks[1].label, "chr10");
  EXPECT_EQ(layout.blocks[2].label, "no position");
  // layout.x is indexed like data.genes, in input order: 3 is gene d at 100 and 2 is gene c at
  // 500, both on chr2.
  EXPECT_LT(*layout.x[3], *layout.x[2]);  // by position within chr2
  EXPECT_LT(*layout.x[2], *layout.x[0]);  // chr2 before chr10
  EXPECT_LT(*layout.x[0], *layout.x[1]);  // the genes without a place last, in input order
  EXPECT_LT(*layout.x[1], *layout.x[4]);
  EXPECT_FALSE(layout.x[5]);  // not tested: not drawn

  data.genes[2].qValue = 0.01;
  data.genes[1].qValue = 0.04;
  data.genes[0].qValue = 0.3;
  // The threshold is the largest P among the genes whose q-value passes. Gene b passes with q =
  // 0.04 and P = 0.2, while gene a with q = 0.3 does not. Below, no q-value reaches 0.001, so
  // there is no threshold at all.
  EXPECT_EQ(GenomeThresholdP(data), 0.2);
  data.qThreshold = 0.001;
  EXPECT_EQ(GenomeThresholdP(data), std::nullopt);
}

// The arguments are the rank and the number of P-values, and the band runs from the 2.5% to the
// 97.5% quantile of that order statistic. The ranks tested have closed forms to compare with.
TEST(GenomeFigureTest, TheQqBandHoldsTheOrderStatisticsQuantiles) {
  const auto [lo, hi] = UniformOrderBand(1, 1);  // one uniform P: its own quantiles
  EXPECT_NEAR(lo, 0.025, 1e-9);
  EXPECT_NEAR(hi, 0.975, 1e-9);
  const auto [maxLo, maxHi] = UniformOrderBand(100, 100);  // the largest of 100: P(max <= x) = x^100
  EXPECT_NEAR(maxLo, std::pow(0.025, 0.01), 1e-9);
  EXPECT_NEAR(maxHi, std::pow(0.975, 0.01), 1e-9);
  const auto [minLo, minHi] = UniformOrderBand(1, 10000);  // the smallest: 1 - (1 - x)^n
  // This bound is only about 0.0000025, so it needs a much tighter tolerance than the others to
  // mean anything.
  EXPECT_NEAR(minLo, 1.0 - std::pow(0.975, 1e-4), 1e-12);
  EXPECT_NEAR(minHi, 1.0 - std::pow(0.025, 1e-4), 1e-9);
}

TEST(GenomeFigureTest, SignificantGenesAreNamedWithoutOverlapsInEveryFormat) {
  const test_support::MadeUpScan scan = test_support::MakeScan(3000);
  const Recorded drawn =
      Record([&](FigureCanvas& canvas) { DrawGenomeFigure(canvas, GenomeFigureKind::kManhattan, {scan.genome}); });
  std::vector<PlacedBox> labels;
  for (const PlacedBox& box : drawn.boxes) {
    if (box.name == "label") labels.push_back(box);
  }
  // An empty list would let the pairwise check below pass without comparing anything.
  EXPECT_FALSE(labels.empty());
  EXPECT_LE(labels.size(), static_cast<std::size_t>(kMostGenomeLabels));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      // Two boxes overlap when they overlap both across and down. The comparisons are strict, so
      // labels that just touch are allowed.
      const bool overlap = labels[i].left < labels[j].right && labels[j].left < labels[i].right &&
                           labels[i].top < labels[j].bottom && labels[j].top < labels[i].bottom;
      EXPECT_FALSE(overlap) << i << " and " << j;
    }
  }
  TempFolder folder;
  for (const GenomeFigureKind kind :
       {GenomeFigureKind::kManhattan, GenomeFigureKind::kQq, GenomeFigureKind::kHistogram}) {
    // The kind's number goes into the name, so the three kinds do not overwrite each other's
    // files; the extension alone tells the writer which format is wanted.
    const std::string stem = "g" + std::to_string(static_cast<int>(kind));
    for (const std::string extension : {".svg", ".png", ".pdf"}) {
      // One panel per test: two panels here.
      WriteGenomeFigure(folder / (stem + extension), kind, {scan.genome, scan.genome});
      EXPECT_GT(ReadFile(folder / (stem + extension)).size(), 1000u) << stem << extension;
    }
    const std::string svg = ReadFile(folder / (stem + ".svg"));
    EXPECT_NE(svg.find(">max G</text>"), std::string::npos);  // each panel names its test
  }
}

}  // namespace
}  // namespace halvorn
