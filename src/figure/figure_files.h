// Writing the figures to files in the format their path names (see
// figure_format.h).
//
// Every figure is 17 cm wide. A PDF or SVG keeps it at that size in points,
// with its text as text: a PDF embeds the DejaVu Sans glyphs it uses; an SVG
// holds <text> elements (font-family DejaVu Sans, falling back to any
// sans-serif face), a <title> with the figure's title and a <desc> with its
// caption, since cairo's SVG surface would write glyph outlines. A PNG is
// drawn at 300 dpi, 2008 pixels wide, and says so in its pHYs chunk.
//
// A file that cannot be written (a missing folder, a full disc) is a
// FigureWriteError naming the file and the operating system's reason. A
// figure is drawn completely in memory, then written whole beside its file
// and renamed into place, so a failure leaves no file behind. Given a stop
// source, the writers ask it before each figure and each page of a PDF: a
// requested stop throws InterruptStop (common/errors.h) and leaves the
// figure under way unwritten, the files written before it whole.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/stop_source.h"
#include "figure/figure_data.h"
#include "figure/figure_format.h"
#include "figure/genome_figures.h"

namespace halvorn {

class FigureWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr double kPngDotsPerInch = 300.0;

struct FigureFileOptions {
  // The resolution of a PNG; a lower one serves previews (the README's).
  double pngDotsPerInch = kPngDotsPerInch;
  // Whether an existing file may be replaced; without it a file that exists
  // when the figure is written is left as it is (a FigureWriteError).
  bool replace = false;
  // Asked before each figure and page; none: never stopped.
  const StopSource* stop = nullptr;
};

// The pixels of a length in points at dotsPerInch, rounded (17 cm at 300 dpi: 2008).
int PngPixels(double points, double dotsPerInch = kPngDotsPerInch);

// Writes the figures of one or more window sizes to path: one file per size
// for SVG and PNG (see SlidingWindowFigurePaths), one page per size in a PDF.
// Returns the files written. Throws std::invalid_argument for a path whose
// format is not accepted (check FigurePathProblem first).
std::vector<std::string> WriteSlidingWindowFigures(const std::string& path,
                                                   const std::vector<SlidingWindowFigureData>& figures,
                                                   const FigureFileOptions& options = {});

void WriteNullFigure(const std::string& path, const NullFigureData& data, const FigureFileOptions& options = {});

// The genome figure of this kind, a panel per entry, to path.
void WriteGenomeFigure(const std::string& path, GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels,
                       const FigureFileOptions& options = {});

// The bytes of a figure in a format, drawn in memory: for a page that holds
// its figures (the HTML report).
std::string RenderSlidingWindowFigure(const SlidingWindowFigureData& data, FigureFormat format,
                                      const FigureFileOptions& options = {});
std::string RenderNullFigure(const NullFigureData& data, FigureFormat format, const FigureFileOptions& options = {});
std::string RenderGenomeFigure(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels, FigureFormat format,
                               const FigureFileOptions& options = {});

// The SVG with each of its ids, and each reference to one, begun with prefix:
// several SVGs in one page must not share an id.
std::string SvgWithIdPrefix(const std::string& svg, const std::string& prefix);

}  // namespace halvorn
