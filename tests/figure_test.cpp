// The figure library: formats and paths, the numbers the figures draw, the
// files written in each format and what the drawings show.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "figure/figure_canvas.h"
#include "figure/figure_data.h"
#include "figure/figure_files.h"
#include "figure/figure_format.h"
#include "figure/null_distribution_figure.h"
#include "figure/sliding_window_figure.h"
#include "graph_test_data.h"
#include "observed/observed_statistics.h"
#include "session_harness.h"
#include "statistics/g_statistic.h"

namespace halvorn {
namespace {

using test_support::ReadFile;
using test_support::TempFolder;

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Twenty sites 10 bp apart, ten polymorphisms then ten fixed differences:
// MinWindowSize 7, so windows of 7 or more sites have G- and P-values.
struct Fixture {
  // The stats member is computed from observed by its initialiser, so observed must stay declared
  // first: members are initialised in declaration order.
  ObservedData observed = testdata::MakeObserved(
      {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200},
      "PPPPPPPPPPFFFFFFFFFF");
  ObservedStatistics stats = ComputeObservedStatistics(observed);
  RunParameters params = MakeParams();
  std::unique_ptr<RunResults> results = std::make_unique<RunResults>();
  // Indexed from 1 like RecombArray. The braces set it to zero, so a test that stores no tail
  // count runs with k = 0 in both rows.
  std::array<LongInt, kMaxRecomb + 1> tailCounts{};

  static constexpr LongInt kReps = 100;

  static RunParameters MakeParams() {
    RunParameters params;
    params.NumSequences = 12;
    params.NumSites = 250;
    params.NumRecomb = 2;
    params.RecombArray[1] = 0.0;
    params.RecombArray[2] = 12.5;
    params.NumReps = kReps;
    return params;
  }

  // Every replicate's largest G in bin `bin` of both rows, the critical value
  // taken from row 2, as the report would leave it.
  void SetHistograms(int bin) {
    for (int r = 1; r <= 2; ++r)
      results->MaxGCountArray[static_cast<std::size_t>(r)] = testdata::MakeHistogram({{bin, kReps}});
    // Bins are tenths of G: bin 20 stands for 2.0 and bin 1000 for 100.0.
    results->MaxGCritOverall = static_cast<long double>(bin) / 10.0L;
    // The index names the row that the critical value comes from, here the one with 12.5. A value
    // of 0 would mean that no critical value was set.
    results->MaxGRecombIndex = 2;
  }

  // Reads the members as they are at the call, so histograms and the gene name have to be set
  // before it. 4242 is the seed that the drawn figure quotes.
  SlidingWindowFigureData Sliding(SmallInt w) const {
    return MakeSlidingWindowFigureData(observed, stats, *results, params, kReps, 4242, w);
  }
  NullFigureData Null() const { return MakeNullFigureData(observed, stats, *results, params, tailCounts, kReps, 4242); }
};

// Pixels of exactly 0xRRGGBB inside the plot box of the sliding-window figure drawn at 300 dpi.
int CountPlotPixels(const SlidingWindowFigureData& data, std::uint32_t rgb) {
  // The figure is laid out in points, 72 to the inch, so one point becomes 300 / 72, about 4.17,
  // pixels. The same factor turns the plot box into pixel limits below.
  const double scale = kPngDotsPerInch / 72.0;
  SurfacePtr surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, PngPixels(kFigureWidth), PngPixels(SlidingWindowFigureHeight())),
      &cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, scale, scale);
  FigureCanvas canvas(cr, true);
  DrawSlidingWindowFigure(canvas, data);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  // Drawing may still be pending until the flush; cairo requires one before the pixel memory is
  // read directly.
  cairo_surface_flush(surface.get());
  const FigureBox box = SlidingWindowPlotBox();
  const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  int count = 0;
  for (int y = static_cast<int>(box.top * scale); y < static_cast<int>(box.bottom * scale); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = static_cast<int>(box.left * scale); x < static_cast<int>(box.right * scale); ++x) {
      // RGB24 leaves the top byte of a pixel unused, hence the mask. The match is exact, so edge
      // pixels blended by anti-aliasing are not counted, and callers compare with a low floor or
      // with zero.
      if ((row[x] & 0xFFFFFFu) == rgb) ++count;
    }
  }
  // Destroyed by hand, since the unique_ptr would otherwise keep the surface alive past
  // ReleaseFontCaches, until the function returns.
  surface.reset();
  ReleaseFontCaches();
  return count;
}

// Whether the XML text is well formed as far as its elements go: every start
// tag closed in order, one root, comments and declarations skipped.
bool ElementsBalance(const std::string& xml) {
  // Names of the elements still open, innermost last. For <a><b></a> the stack holds a and b when
  // </a> arrives; b is on top, so the text is refused.
  std::vector<std::string> open;
  bool rootSeen = false;
  for (std::size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i)) {
    // Comments are tested before the search for '>', because their text may hold '<' and '>' of
    // its own.
    if (xml.compare(i, 4, "<!--") == 0) {
      i = xml.find("-->", i);
      if (i == std::string::npos) return false;
      continue;
    }
    // The tag ends at the first '>', so the checked text must escape that character inside
    // attribute values, or the tag would be cut short.
    const std::size_t end = xml.find('>', i);
    if (end == std::string::npos) return false;
    const std::string tag = xml.substr(i + 1, end - i - 1);
    i = end;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
      continue;
    }
    if (tag.back() == '/') {
      if (open.empty() && rootSeen) return false;
      continue;
    }
    const std::string name = tag.substr(0, tag.find_first_of(" \t\n"));
    if (open.empty()) {
      if (rootSeen) return false;
      rootSeen = true;
    }
    open.push_back(name);
  }
  return rootSeen && open.empty();
}

TEST(FigureFormatTest, TheExtensionChoosesTheFormatWhateverItsCase) {
  const std::vector<std::pair<std::string, FigureFormat>> accepted{{"fig.svg", FigureFormat::kSvg},
                                                                   {"out/Fig.SVG", FigureFormat::kSvg},
                                                                   {"a.b.Png", FigureFormat::kPng},
                                                                   {"/tmp/x.pdf", FigureFormat::kPdf},
                                                                   {"x.PDF", FigureFormat::kPdf}};
  for (const auto& [path, format] : accepted) {
    const FigureFormatChoice choice = FigureFormatFromPath(path);
    EXPECT_EQ(choice.format, format) << path;
    EXPECT_TRUE(choice.error.empty()) << path;
  }
  // Each refused path is paired with words its message must hold. In fig.svg.txt the last
  // extension counts, not the .svg before it; a bare svg has no full stop and so no extension.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"fig.jpg", "\".jpg\""}, {"fig.svg.txt", "\".txt\""}, {"fig", "no extension"}, {"svg", "no extension"}};
  for (const auto& [path, named] : refused) {
    const FigureFormatChoice choice = FigureFormatFromPath(path);
    EXPECT_FALSE(choice.format) << path;
    EXPECT_NE(choice.error.find(named), std::string::npos) << choice.error;
    EXPECT_NE(choice.error.find(".svg, .png or .pdf"), std::string::npos) << choice.error;
    EXPECT_EQ(FigurePathProblem(path), choice.error);
  }
}

TEST(FigureFormatTest, TheFolderMustExistBeforeTheRun) {
  TempFolder folder;
  test_support::WriteFile(folder / "plain", "not a folder");
  EXPECT_EQ(FigureFolderProblem(folder / "fig.svg"), std::nullopt);
  EXPECT_EQ(FigureFolderProblem("fig.svg"), std::nullopt);  // the current folder
  const auto missing = FigurePathProblem(folder / "missing/fig.svg");
  ASSERT_TRUE(missing);
  // The closing quote mark makes the match strict: a message quoting the whole path, ending in
  // missing/fig.svg, would not pass.
  EXPECT_NE(missing->find(folder / "missing\""), std::string::npos) << *missing;
  EXPECT_NE(missing->find("does not exist"), std::string::npos) << *missing;
  const auto notFolder = FigureFolderProblem(folder / "plain/fig.png");
  ASSERT_TRUE(notFolder);
  EXPECT_NE(notFolder->find("is not a folder"), std::string::npos) << *notFolder;
}

// The size goes in before the last extension, whose case is kept: fig.v2.PNG with size 7 gives
// fig.v2.w7.PNG. A single size leaves the path as typed, and a PDF keeps one path because its
// sizes become pages.
TEST(FigureFormatTest, SeveralWindowSizesGetOneFileEachExceptInAPdf) {
  EXPECT_EQ(SlidingWindowFigurePaths("out/fig.svg", {12, 20}),
            (std::vector<std::string>{"out/fig.w12.svg", "out/fig.w20.svg"}));
  EXPECT_EQ(SlidingWindowFigurePaths("fig.v2.PNG", {7, 9}),
            (std::vector<std::string>{"fig.v2.w7.PNG", "fig.v2.w9.PNG"}));
  EXPECT_EQ(SlidingWindowFigurePaths("out/fig.svg", {12}), (std::vector<std::string>{"out/fig.svg"}));
  EXPECT_EQ(SlidingWindowFigurePaths("fig.pdf", {12, 20}), (std::vector<std::string>{"fig.pdf"}));
}

// Bytes that are not valid UTF-8 become one '?' apiece, so a two-byte fragment gives two. A
// control character becomes one space however many bytes encode it, as the last case shows.
TEST(FigureDataTest, FigureTextIsValidUtf8WithoutControlCharacters) {
  EXPECT_EQ(FigureSafeText("Adh \xc3\xa9t\xc3\xa9"), "Adh \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(FigureSafeText("a\tb\r"), "a b ");
  EXPECT_EQ(FigureSafeText("x\xff y"), "x? y");
  EXPECT_EQ(FigureSafeText("cut \xe2\x82"), "cut ??");  // a sequence that ends early
  EXPECT_EQ(FigureSafeText("\xc0\xaf"), "??");          // an overlong encoding
  EXPECT_EQ(FigureSafeText("\xed\xa0\x80"), "???");     // a surrogate
  EXPECT_EQ(FigureSafeText("\xc2\x85 ok"), "  ok");     // a C1 control
}

TEST(FigureDataTest, WindowsCarryTheSavedTablesNumbersAndPValues) {
  Fixture f;
  f.SetHistograms(20);  // critical value 2.0: every window of a lopsided table is significant
  const SlidingWindowFigureData data = f.Sliding(7);
  // Twenty sites hold 20 - 7 + 1 = 14 windows of seven. The first spans 10 to 70, so its midpoint
  // is (10 + 70) / 2 = 40, and its seven sites are polymorphisms.
  ASSERT_EQ(data.windows.size(), 14u);
  EXPECT_DOUBLE_EQ(data.windows[0].midpoint, 40.0);
  EXPECT_DOUBLE_EQ(data.windows[0].proportion, static_cast<double>(1.0f));
  // This window spans 60 to 120: polymorphisms at 60 to 100, fixed differences at 110 and 120.
  EXPECT_EQ(data.windows[5].polyCount, 5);
  for (const WindowPoint& window : data.windows) {
    ASSERT_TRUE(window.pValue);
    EXPECT_EQ(window.significant, *window.pValue < 0.05);
  }
  // Polymorphisms make up 7 of 7 sites inside and 3 of 13 outside, a G of about 13.7, well beyond
  // the 2.0 of the replicates.
  EXPECT_TRUE(data.windows.front().significant);
  EXPECT_FALSE(data.windows[6].significant);  // 4 of 7: close to the whole gene's half, G below 2
  EXPECT_DOUBLE_EQ(data.wholeProportion, 0.5);
  EXPECT_DOUBLE_EQ(data.axisStart, 0.0);
  // The axis covers the whole of NumSites, not just the span from the first site at 10 to the last
  // at 200.
  EXPECT_DOUBLE_EQ(data.axisEnd, 250.0);
  EXPECT_EQ(data.sites.size(), 20u);
  EXPECT_THROW(f.Sliding(0), std::invalid_argument);
  EXPECT_THROW(f.Sliding(21), std::invalid_argument);
}

TEST(FigureDataTest, BoundsAreTheFirstCountsThatReachTheCriticalValue) {
  Fixture f;
  f.SetHistograms(20);
  const SlidingWindowFigureData data = f.Sliding(10);
  ASSERT_EQ(data.boundsState, BoundsState::kBoth);
  EXPECT_TRUE(data.boundsNote.empty());
  EXPECT_DOUBLE_EQ(data.boundsRecomb, 12.5);
  ASSERT_TRUE(data.upperBound && data.lowerBound);
  // From the expected 5 of 10 outwards: the first count whose G reaches 2.0, and none before it.
  const auto g = [&](int a) { return WindowG(a, 10, 10, 10); };
  // Turns the proportion back into a count out of 10; adding 0.5 keeps a product such as 6.999
  // from being cut to 6. G is about 0.81 at 6 and 3.29 at 7, so the upper count is 7 and, by
  // symmetry, the lower one is 3.
  const int upper = static_cast<int>(*data.upperBound * 10.0 + 0.5);
  const int lower = static_cast<int>(*data.lowerBound * 10.0 + 0.5);
  EXPECT_GE(g(upper), 2.0L);
  for (int a = 5; a < upper; ++a) EXPECT_LT(g(a), 2.0L) << a;
  EXPECT_GE(g(lower), 2.0L);
  for (int a = 5; a > lower; --a) EXPECT_LT(g(a), 2.0L) << a;
}

TEST(FigureDataTest, TheNoteSaysWhyBoundsAreMissing) {
  Fixture f;
  f.SetHistograms(20);
  // Size 3 lies below MinWindowSize, which is 7 here, so there are no bounds and no P-values
  // although a critical value is set.
  const SlidingWindowFigureData small = f.Sliding(3);
  EXPECT_EQ(small.boundsState, BoundsState::kSizeUntested);
  EXPECT_NE(small.boundsNote.find("below the smallest size tested (7)"), std::string::npos) << small.boundsNote;
  EXPECT_FALSE(small.upperBound || small.lowerBound);
  for (const WindowPoint& window : small.windows) EXPECT_FALSE(window.pValue);

  f.SetHistograms(1000);  // critical value 100: out of reach
  // Even ten polymorphisms out of ten give a G of only about 27.7.
  const SlidingWindowFigureData unreachable = f.Sliding(10);
  EXPECT_EQ(unreachable.boundsState, BoundsState::kUnreachable);
  EXPECT_NE(unreachable.boundsNote.find("no window of 10 sites reaches G \u2265 100.0"), std::string::npos)
      << unreachable.boundsNote;

  f.results->MaxGRecombIndex = 0;  // no critical value set
  const SlidingWindowFigureData none = f.Sliding(10);
  EXPECT_EQ(none.boundsState, BoundsState::kNoCritical);
  EXPECT_FALSE(none.boundsNote.empty());
  // The histograms are still filled, so it is the missing critical value that leaves the windows
  // without P-values.
  for (const WindowPoint& window : none.windows) EXPECT_FALSE(window.pValue);
}

TEST(FigureDataTest, NullPanelsHoldTheReportsCriticalValuesAndTheTailShares) {
  Fixture f;
  // Added up, row 1 reaches 90 replicates at 3.0, 96 at 5.5 and 100 at 8.0, so 95% is first
  // reached at 5.5 and 99% at 8.0.
  f.results->MaxGCountArray[1] = testdata::MakeHistogram({{30, 90}, {55, 6}, {80, 4}});
  f.results->MaxGCountArray[2] = testdata::MakeHistogram({{40, 100}});
  f.tailCounts[1] = 4;
  f.tailCounts[2] = 0;
  const NullFigureData data = f.Null();
  ASSERT_TRUE(data.gTestsDone);
  ASSERT_EQ(data.panels.size(), 2u);
  EXPECT_DOUBLE_EQ(data.panels[0].critical95, 5.5);  // 96% of replicates by 5.5
  EXPECT_DOUBLE_EQ(data.panels[0].critical99, 8.0);
  EXPECT_DOUBLE_EQ(data.panels[0].pValue, 5.0 / 101.0);  // (k + 1) / (B + 1), as the tables
  EXPECT_DOUBLE_EQ(data.panels[1].recomb, 12.5);
  EXPECT_DOUBLE_EQ(data.panels[1].critical95, 4.0);
  EXPECT_EQ(data.panels[1].bins.size(), static_cast<std::size_t>(kHistogramBins));
  EXPECT_DOUBLE_EQ(data.observedMaxG, static_cast<double>(f.stats.MaxGReal));
}

TEST(FigureDataTest, DataWithoutGTestsGiveANoteInPlaceOfPanels) {
  Fixture f;
  f.observed = testdata::MakeObserved({1, 2, 3, 4, 5}, "PPPPF");  // MinWindowSize 16 > MaxWindowSize
  // Recomputed by hand, because the member initialiser ran on the twenty sites of the fixture.
  f.stats = ComputeObservedStatistics(f.observed);
  ASSERT_FALSE(f.stats.GTestsDone());
  const NullFigureData data = f.Null();
  EXPECT_TRUE(data.panels.empty());
  EXPECT_NE(data.note.find("No window G-test"), std::string::npos) << data.note;

  TempFolder folder;
  WriteNullFigure(folder / "null.svg", data);
  const std::string svg = ReadFile(folder / "null.svg");
  EXPECT_NE(svg.find("No window G-test"), std::string::npos);
  EXPECT_TRUE(ElementsBalance(svg));
}

TEST(FigureDrawingTest, VermillionMarksAppearExactlyWhenAWindowIsSignificant) {
  Fixture f;
  f.SetHistograms(20);
  const SlidingWindowFigureData significant = f.Sliding(7);
  // Checked first, so that the pixel count below cannot fail merely because the data held no
  // significant window.
  ASSERT_TRUE(std::any_of(significant.windows.begin(), significant.windows.end(),
                          [](const WindowPoint& w) { return w.significant; }));
  EXPECT_GT(CountPlotPixels(significant, figure_colours::kVermillionHex), 50);

  // The replicates now lie at 100.0, far above the observed G values, so no window gets a small
  // P-value.
  f.SetHistograms(1000);
  const SlidingWindowFigureData quiet = f.Sliding(7);
  ASSERT_TRUE(
      std::none_of(quiet.windows.begin(), quiet.windows.end(), [](const WindowPoint& w) { return w.significant; }));
  // Zero holds only while nothing else inside the plot box uses this colour, so a new line or mark
  // there needs a different one.
  EXPECT_EQ(CountPlotPixels(quiet, figure_colours::kVermillionHex), 0);
  // The windows themselves are drawn either way.
  EXPECT_GT(CountPlotPixels(quiet, figure_colours::kBlueHex), 50);
}

TEST(FigureFilesTest, EachFormatIsWrittenAndReadsBack) {
  Fixture f;
  f.SetHistograms(20);
  // Set before Sliding builds the figures. The name holds characters that XML must escape and a
  // byte that is not UTF-8, which comes out as '?'.
  f.observed.GeneName = "<Adh & \xff>";
  const std::vector<SlidingWindowFigureData> figures{f.Sliding(7), f.Sliding(3)};
  TempFolder folder;

  // PNG: one file per size, 2008 pixels wide at 300 dpi, saying so in pHYs.
  const auto pngs = WriteSlidingWindowFigures(folder / "fig.png", figures);
  ASSERT_EQ(pngs, (std::vector<std::string>{folder / "fig.w7.png", folder / "fig.w3.png"}));
  for (const std::string& path : pngs) {
    SurfacePtr image(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), 2008);
    EXPECT_EQ(cairo_image_surface_get_height(image.get()), PngPixels(SlidingWindowFigureHeight()));
    const std::string bytes = ReadFile(path);
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end: four bytes for the name, four for each resolution and one for the unit. 300 / 0.0254 is
    // about 11811, or 0x2e23.
    const std::string pHYs = std::string("pHYs\0\0\x2e\x23\0\0\x2e\x23\x01", 13);  // 11811 per metre
    EXPECT_NE(bytes.find(pHYs), std::string::npos);
  }

  // PDF: one file, a page per size.
  EXPECT_EQ(WriteSlidingWindowFigures(folder / "fig.PDF", figures), (std::vector<std::string>{folder / "fig.PDF"}));
  const std::string pdf = ReadFile(folder / "fig.PDF");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // The class after Page keeps out /Type /Pages, the node of the page tree, which would otherwise
  // be counted as a page.
  const std::regex page("/Type /Page[^s]");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 2);

  // SVG: well formed, its text as <text>, the gene name escaped and made safe.
  WriteSlidingWindowFigures(folder / "fig.svg", {figures[1]});
  const std::string svg = ReadFile(folder / "fig.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_TRUE(ElementsBalance(svg));
  EXPECT_NE(svg.find("<title>&lt;Adh &amp; ?&gt;: sliding windows of 3 variable sites</title>"), std::string::npos);
  EXPECT_NE(svg.find(">Position (bp)</text>"), std::string::npos);
  EXPECT_NE(svg.find("below the smallest size"), std::string::npos);  // the no-bounds note
  EXPECT_NE(svg.find("seed 4242"), std::string::npos);

  f.results->MaxGCountArray[1] = testdata::MakeHistogram({{30, 90}, {55, 6}, {80, 4}});
  for (const std::string name : {"null.svg", "null.png", "null.pdf"}) {
    WriteNullFigure(folder / name, f.Null());
    EXPECT_GT(std::filesystem::file_size(folder / name), 1000u) << name;
  }
  EXPECT_TRUE(ElementsBalance(ReadFile(folder / "null.svg")));
  EXPECT_NE(ReadFile(folder / "null.svg").find(">R = 12.5</text>"), std::string::npos);
}

TEST(FigureFilesTest, AFileThatCannotBeWrittenIsAnErrorWithTheReason) {
  Fixture f;
  f.SetHistograms(20);
  TempFolder folder;
  const std::string path = folder / "missing/fig.png";
  // A try block rather than EXPECT_THROW, since the message is inspected. An exception of another
  // type leaves the block and fails the test.
  try {
    WriteSlidingWindowFigures(path, {f.Sliding(7)});
    FAIL() << "no error";
  } catch (const FigureWriteError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  }
  EXPECT_THROW(WriteNullFigure(folder / "null.gif", f.Null()), std::invalid_argument);
}

// In these cases the step is the smallest 1, 2 or 5 times a power of ten that gives no more ticks
// than the third argument: for 0 to 2400, a step of 200 would give 13 and 500 gives 5. Ticks stay
// inside the range, so 10000 is left out when it starts at 10001.
TEST(FigureCanvasTest, TicksFollowOneTwoFiveSteps) {
  EXPECT_EQ(NiceTicks(0.0, 2400.0, 8), (std::vector<double>{0, 500, 1000, 1500, 2000}));
  EXPECT_EQ(NiceTicks(0.0, 250.0, 8), (std::vector<double>{0, 50, 100, 150, 200, 250}));
  EXPECT_EQ(NiceTicks(10001.0, 10090.0, 4), (std::vector<double>{10020, 10040, 10060, 10080}));
  // The step sets the number of decimals: 0.2 needs one, 500 needs none.
  EXPECT_EQ(TickLabel(0.4, 0.2), "0.4");
  EXPECT_EQ(TickLabel(1500.0, 500.0), "1500");
}

}  // namespace
}  // namespace halvorn
