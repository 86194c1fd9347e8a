/*
 * Turns figure data into complete PNG, SVG or PDF bytes with cairo and, in the Write functions,
 * saves them. The data is wrapped in a FigurePage whose draw callback works in points, so one
 * piece of drawing code serves all three formats. RenderSingle picks the renderer, cairo streams
 * its output into a string, and PNG and SVG bytes are then amended before they are returned.
 * Rendering ends before WriteBytes starts, so a drawing that fails or is stopped leaves its target
 * file untouched. Drawing and writing failures reach the caller as FigureWriteError, an unusable
 * path as std::invalid_argument.
 */
#include "figure/figure_files.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "common/errors.h"
#include "figure/figure_canvas.h"
#include "figure/figure_format.h"
#include "figure/null_distribution_figure.h"
#include "figure/sliding_window_figure.h"
#include "output/output_plan.h"
#include "output/output_writer.h"

namespace halvorn {
namespace {

// One page of a figure: its size in points, how to draw it and the texts an
// SVG names it by.
struct FigurePage {
  // There is no width here because all pages share kFigureWidth.
  double height = 0.0;
  // May hold a reference to the figure data (see the page makers below), so a page must not
  // outlive the data it was made from.
  std::function<void(FigureCanvas&)> draw;
  // Goes into the SVG title element and, from the first page, into the PDF metadata; PNG output
  // uses neither text.
  std::string title;
  std::string caption;
};

// Releases the font caches when a figure file is done, drawn or refused: made
// before any cairo object, so it ends after all of them.
class FontCacheRelease {
 public:
  FontCacheRelease() = default;
  // Not copyable, because a copy's destructor would release the caches while the original's scope
  // is still drawing.
  FontCacheRelease(const FontCacheRelease&) = delete;
  FontCacheRelease& operator=(const FontCacheRelease&) = delete;
  ~FontCacheRelease() { ReleaseFontCaches(); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// cairo's write callback: closure is the std::string that collects the bytes, so that string must
// outlive the surface. Destroying an unfinished surface can still write to it, which is why the
// renderers declare the string before the surface.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// cairo objects keep their first error and ignore later calls, so one check after a series of
// calls reports a failure anywhere in it.
void CheckCairo(cairo_status_t status, const std::string& path) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw FigureWriteError("Cannot draw the figure \"" + path + "\": " + cairo_status_to_string(status));
  }
}

// Draws a page on a fresh context of surface; the context is checked before it goes.
void DrawPage(cairo_surface_t* surface, const FigurePage& page, bool drawGlyphs, double scale, const std::string& path,
              std::vector<PlacedText>* texts) {
  // cairo_create reports failure through the context's status and not by a null pointer, so the
  // check after drawing covers it too.
  ContextPtr cr(cairo_create(surface), &cairo_destroy);
  // The page is laid out in points; scale turns them into device units, 1.0 for SVG and dots per
  // inch / 72 for PNG.
  cairo_scale(cr.get(), scale, scale);
  FigureCanvas canvas(cr.get(), drawGlyphs);
  page.draw(canvas);
  CheckCairo(cairo_status(cr.get()), path);
  if (texts != nullptr) *texts = canvas.Texts();
}

// The file is written whole beside its target and renamed into place (output/output_writer.h).
void WriteBytes(const std::string& path, const std::string& bytes, bool replace) {
  // A FailureStop from the writer becomes a FigureWriteError with the same message, so callers
  // handle drawing and writing failures alike; other exceptions pass through.
  try {
    WriteCompleteFile(PlannedOutput{"the figure file", path, replace}, bytes);
  } catch (const FailureStop& failure) {
    throw FigureWriteError(failure.what());
  }
}

// ---- PNG ----

std::uint32_t Crc32(const std::string& bytes) {
  // The CRC that PNG chunks carry, computed bit by bit without a table, which is fast enough for
  // the 13 bytes it is used on here.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// PNG stores its integers with the highest byte first: 9 becomes the bytes 0, 0, 0, 9.
void AppendBigEndian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFFu);
}

// The PNG with a pHYs chunk (pixels per metre) after its header chunk.
std::string WithResolution(const std::string& png, double dotsPerInch) {
  // Signature (8), then the header chunk's length (4), type (4), data (13) and CRC (4): 33 bytes.
  // The new chunk goes right there because pHYs must come before the image data.
  constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
  if (png.size() < kAfterHeader) return png;
  // An inch is 0.0254 m, so 300 dots per inch gives 300 / 0.0254 = 11811.02, stored as 11811.
  const auto perMetre = static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
  std::string chunk = "pHYs";
  AppendBigEndian(chunk, perMetre);
  AppendBigEndian(chunk, perMetre);
  chunk += '\x01';  // unit: metre
  std::string framed;
  // The length counts the data alone: 4 + 4 + 1 = 9 bytes. The CRC below covers type and data but
  // not the length, which is why chunk starts with the type and the length is kept apart.
  AppendBigEndian(framed, 9);
  framed += chunk;
  AppendBigEndian(framed, Crc32(chunk));
  return png.substr(0, kAfterHeader) + framed + png.substr(kAfterHeader);
}

std::string RenderPng(const FigurePage& page, const std::string& path, double dotsPerInch) {
  // RGB24 has no transparency and a new image surface starts out black, so whatever the page does
  // not paint stays black.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, PngPixels(kFigureWidth, dotsPerInch),
                                                PngPixels(page.height, dotsPerInch)),
                     &cairo_surface_destroy);
  // A size that cairo cannot hold yields a surface in an error state, which is caught here before
  // any drawing.
  CheckCairo(cairo_surface_status(surface.get()), path);
  DrawPage(surface.get(), page, true, dotsPerInch / 72.0, path, nullptr);
  std::string bytes;
  CheckCairo(cairo_surface_write_to_png_stream(surface.get(), &AppendBytes, &bytes), path);
  return WithResolution(bytes, dotsPerInch);
}

// ---- SVG ----

std::string XmlEscaped(const std::string& text) {
  // One pass over the input, so the ampersands of the inserted entities are not escaped again.
  std::string escaped;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

// Two decimals are a hundredth of a point, and fixed formatting keeps the output the same from run
// to run.
std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Expects channels from 0 to 1: 0.5 gives 127.5, rounded to 128 and written as 80. A channel above
// 1 would need more than two digits and break the colour.
std::string HexColour(const Rgb& colour) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", static_cast<unsigned>(std::lround(colour.r * 255.0)),
                static_cast<unsigned>(std::lround(colour.g * 255.0)),
                static_cast<unsigned>(std::lround(colour.b * 255.0)));
  return buffer;
}

// Rebuilds one label as a real text element, so the SVG's text stays selectable and searchable
// instead of being glyph outlines.
std::string SvgText(const PlacedText& text) {
  // Indexed by the value of TextAnchor, so the order here must match the order of that enum. The
  // start anchor is SVG's default and is not written.
  static constexpr std::array<const char*, 3> kAnchors{"start", "middle", "end"};
  std::string element = "<text x=\"" + Number(text.x) + "\" y=\"" + Number(text.y) + "\" font-size=\"" +
                        Number(text.style.size) + "\" fill=\"" + HexColour(text.style.colour) + "\"";
  if (text.anchor != TextAnchor::kStart) {
    element += " text-anchor=\"" + std::string(kAnchors[static_cast<std::size_t>(text.anchor)]) + "\"";
  }
  if (text.style.bold) element += " font-weight=\"bold\"";
  if (text.style.italic) element += " font-style=\"italic\"";
  // A quarter turn anticlockwise about the label's own anchor point, so x and y keep their meaning
  // for rotated text.
  if (text.rotated) element += " transform=\"rotate(-90 " + Number(text.x) + " " + Number(text.y) + ")\"";
  return element + ">" + XmlEscaped(text.text) + "</text>\n";
}

// cairo numbers its surfaces across the process ("surface8" for the eighth
// drawn), so an SVG would differ with what was drawn before it: renumbered
// in the order they appear, the same figure gives the same bytes.
std::string RenumberSurfaces(const std::string& svg) {
  static constexpr std::string_view kName = "surface";
  // The original numbers in order of first appearance; a number's place in this list, counted from
  // 1, is its new number. With surface8, surface11 and then surface8 again, the output has
  // surface1, surface2 and surface1.
  std::vector<std::string> seen;
  std::string out;
  out.reserve(svg.size());
  std::size_t i = 0;
  for (std::size_t at = svg.find(kName); at != std::string::npos; at = svg.find(kName, i)) {
    std::size_t end = at + kName.size();
    while (end < svg.size() && std::isdigit(static_cast<unsigned char>(svg[end])) != 0) ++end;
    // Only an identifier counts: digits must follow the word, and a quote or # must stand before
    // it. Other uses of the word are copied unchanged.
    const bool named = end > at + kName.size() && at > 0 && (svg[at - 1] == '"' || svg[at - 1] == '#');
    out.append(svg, i, at - i);
    if (named) {
      const std::string number = svg.substr(at + kName.size(), end - at - kName.size());
      auto found = std::find(seen.begin(), seen.end(), number);
      if (found == seen.end()) found = seen.insert(seen.end(), number);
      out += std::string(kName) + std::to_string(found - seen.begin() + 1);
    } else {
      out.append(svg, at, end - at);
    }
    // Continues after the digits, so text already handled is not searched again and the loop
    // always advances.
    i = end;
  }
  out.append(svg, i, std::string::npos);
  return out;
}

std::string RenderSvg(const FigurePage& page, const std::string& path) {
  std::string bytes;
  std::vector<PlacedText> texts;
  {
    // With the canvas told not to draw glyphs, the labels come back in texts and are added as text
    // elements further down.
    SurfacePtr surface(cairo_svg_surface_create_for_stream(&AppendBytes, &bytes, kFigureWidth, page.height),
                       &cairo_surface_destroy);
    CheckCairo(cairo_surface_status(surface.get()), path);
    // Sets the size in points, so the labels' coordinates, which are in points at scale 1.0, fit
    // the drawing.
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    DrawPage(surface.get(), page, false, 1.0, path, &texts);
    // Finishing writes the rest of the document to bytes. The status is checked afterwards because
    // an error may arise only in this step.
    cairo_surface_finish(surface.get());
    CheckCairo(cairo_surface_status(surface.get()), path);
  }
  // Skips the XML declaration in front of the root element. The first > after it ends the opening
  // tag, and the last closing tag marks where the labels go.
  const std::size_t open = bytes.find("<svg");
  const std::size_t openEnd = open == std::string::npos ? open : bytes.find('>', open);
  const std::size_t close = bytes.rfind("</svg>");
  // Guarantees that close lies beyond openEnd, so the length close - openEnd - 1 used below cannot
  // wrap around.
  if (openEnd == std::string::npos || close == std::string::npos || close < openEnd) {
    throw FigureWriteError("Cannot draw the figure \"" + path + "\": cairo wrote no SVG element");
  }
  std::string labels = "<g font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  for (const PlacedText& text : texts) labels += SvgText(text);
  labels += "</g>\n";
  const std::string head =
      "\n<title>" + XmlEscaped(page.title) + "</title>\n<desc>" + XmlEscaped(page.caption) + "</desc>";
  // Title and description come directly after the opening tag, where viewers look for them, and
  // the labels come last so they are painted over the drawing. Only cairo's own parts are
  // renumbered, so a gene name or caption that contains "surface" stays as it is.
  return RenumberSurfaces(bytes.substr(0, openEnd + 1)) + head +
         RenumberSurfaces(bytes.substr(openEnd + 1, close - openEnd - 1)) + labels + bytes.substr(close);
}

// ---- PDF ----

// The date a PDF records as made and changed: SOURCE_DATE_EPOCH when it holds
// a whole number of seconds, otherwise a fixed one, so that the same figure
// gives the same bytes on every run.
std::string PdfDate() {
  std::int64_t seconds = 0;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    const long long value = std::strtoll(epoch, &end, 10);
    // The whole text must be a number. The upper limit is the first second of the year 10000,
    // which keeps the year at four digits. Anything refused leaves seconds at 0, that is
    // 1970-01-01T00:00:00Z.
    if (errno == 0 && end != nullptr && *end == '\0' && value >= 0 && value < 253402300800LL) seconds = value;
  }
  // Days to a civil date (proleptic Gregorian), after Howard Hinnant's algorithm.
  const std::int64_t days = seconds / 86400;
  const std::int64_t daySeconds = seconds % 86400;
  // Counts days from 1 March of year 0. With years starting in March the leap day comes last, so
  // month lengths follow one formula. Seconds are not negative here, so plain division rounds down
  // as needed.
  const std::int64_t z = days + 719468;
  // The calendar repeats every 400 years, or 146097 days. For day 0, z = 719468 gives era 4 and
  // dayOfEra 135080, then yearOfEra 369 and dayOfYear 306.
  const std::int64_t era = z / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March = 0. Day 306 gives monthIndex 10 and day 1, and the next line turns 10
  // into month 1, January.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February belong to the March-based year before, so they add one: 369 + 4 * 400 + 1
  // = 1970.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(daySeconds / 3600),
                static_cast<long long>(daySeconds / 60 % 60), static_cast<long long>(daySeconds % 60));
  return buffer;
}

// Needs at least one page, since the first gives the surface its initial size and the document its
// title. A requested stop takes effect between pages and discards the whole document.
std::string RenderPdf(const std::vector<FigurePage>& pages, const std::string& path, const StopSource* stop) {
  std::string bytes;
  {
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(&AppendBytes, &bytes, kFigureWidth, pages.front().height),
                       &cairo_surface_destroy);
    CheckCairo(cairo_surface_status(surface.get()), path);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, pages.front().title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Halvorn");
    const std::string date = PdfDate();
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    for (const FigurePage& page : pages) {
      ThrowIfStopRequested(stop);
      // Must come before anything is drawn on the page, as cairo applies a size change only to a
      // page still empty.
      cairo_pdf_surface_set_size(surface.get(), kFigureWidth, page.height);
      ContextPtr cr(cairo_create(surface.get()), &cairo_destroy);
      FigureCanvas canvas(cr.get(), true);
      page.draw(canvas);
      // Ends the page; without it the next figure would be drawn on top of this one.
      cairo_show_page(cr.get());
      CheckCairo(cairo_status(cr.get()), path);
    }
    cairo_surface_finish(surface.get());
    CheckCairo(cairo_surface_status(surface.get()), path);
  }
  return bytes;
}

// Draws one page in the given format. The stop request is checked once before the work starts, so
// a PNG or SVG already begun is drawn to its end.
std::string RenderSingle(FigureFormat format, const FigurePage& page, const std::string& path,
                         const FigureFileOptions& options) {
  ThrowIfStopRequested(options.stop);
  switch (format) {
    case FigureFormat::kPng:
      return RenderPng(page, path, options.pngDotsPerInch);
    case FigureFormat::kSvg:
      return RenderSvg(page, path);
    case FigureFormat::kPdf:
      // PDF leaves the switch for the multi-page renderer below, called with a single page.
      break;
  }
  return RenderPdf({page}, path, options.stop);
}

// The Write functions call this first, so a path without a usable format is refused before
// anything is drawn or written.
FigureFormat RequireFormat(const std::string& path) {
  const FigureFormatChoice choice = FigureFormatFromPath(path);
  if (!choice.format) throw std::invalid_argument(choice.error);
  return *choice.format;
}

// The callback refers to data and does not copy it, while title and caption are made at once as
// strings of their own.
FigurePage SlidingWindowPage(const SlidingWindowFigureData& data) {
  return {SlidingWindowFigureHeight(), [&data](FigureCanvas& canvas) { DrawSlidingWindowFigure(canvas, data); },
          SlidingWindowFigureTitle(data), SlidingWindowFigureCaption(data)};
}

FigurePage NullPage(const NullFigureData& data) {
  return {NullFigureHeight(data), [&data](FigureCanvas& canvas) { DrawNullFigure(canvas, data); },
          NullFigureTitle(data), NullFigureCaption(data)};
}

// kind is captured by value, but panels by reference, so the vector must stay alive and unchanged
// until the page is drawn.
FigurePage GenomePage(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels) {
  return {GenomeFigureHeight(kind, panels.size()),
          [kind, &panels](FigureCanvas& canvas) { DrawGenomeFigure(canvas, kind, panels); },
          GenomeFigureTitle(kind, panels), GenomeFigureCaption(kind, panels)};
}

// Takes the place of the path in error messages when the bytes are returned and no file is
// written.
const char* const kInMemory = "(in memory)";

}  // namespace

// A point is 1/72 inch: 100 points at 150 dots per inch are 208.33, rounded to 208 pixels. The
// scale used for drawing is not rounded, so the page edge can differ from the image edge by up to
// half a pixel.
int PngPixels(double points, double dotsPerInch) { return static_cast<int>(std::lround(points * dotsPerInch / 72.0)); }

std::vector<std::string> WriteSlidingWindowFigures(const std::string& path,
                                                   const std::vector<SlidingWindowFigureData>& figures,
                                                   const FigureFileOptions& options) {
  const FigureFormat format = RequireFormat(path);
  // Returns before the PDF branch, which could not take an empty page list.
  if (figures.empty()) return {};
  const FontCacheRelease release;
  std::vector<int> sizes;
  sizes.reserve(figures.size());
  for (const SlidingWindowFigureData& data : figures) sizes.push_back(data.windowSize);
  std::vector<std::string> paths = SlidingWindowFigurePaths(path, sizes);
  // A PDF holds all the figures, one page each in the order given, and is written to path itself.
  if (format == FigureFormat::kPdf) {
    std::vector<FigurePage> pages;
    pages.reserve(figures.size());
    for (const SlidingWindowFigureData& data : figures) pages.push_back(SlidingWindowPage(data));
    WriteBytes(path, RenderPdf(pages, path, options.stop), options.replace);
    return paths;
  }
  // PNG and SVG hold one figure per file, so paths must match figures index by index. Files are
  // completed one after another: a stop or failure at the third leaves the first two written.
  for (std::size_t i = 0; i < figures.size(); ++i) {
    WriteBytes(paths[i], RenderSingle(format, SlidingWindowPage(figures[i]), paths[i], options), options.replace);
  }
  return paths;
}

void WriteNullFigure(const std::string& path, const NullFigureData& data, const FigureFileOptions& options) {
  const FigureFormat format = RequireFormat(path);
  const FontCacheRelease release;
  WriteBytes(path, RenderSingle(format, NullPage(data), path, options), options.replace);
}

void WriteGenomeFigure(const std::string& path, GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels,
                       const FigureFileOptions& options) {
  const FigureFormat format = RequireFormat(path);
  const FontCacheRelease release;
  WriteBytes(path, RenderSingle(format, GenomePage(kind, panels), path, options), options.replace);
}

// Gives the same bytes as the file would hold. options.replace has no effect here, as nothing is
// written.
std::string RenderSlidingWindowFigure(const SlidingWindowFigureData& data, FigureFormat format,
                                      const FigureFileOptions& options) {
  const FontCacheRelease release;
  return RenderSingle(format, SlidingWindowPage(data), kInMemory, options);
}

std::string RenderNullFigure(const NullFigureData& data, FigureFormat format, const FigureFileOptions& options) {
  const FontCacheRelease release;
  return RenderSingle(format, NullPage(data), kInMemory, options);
}

std::string RenderGenomeFigure(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels, FigureFormat format,
                               const FigureFileOptions& options) {
  const FontCacheRelease release;
  return RenderSingle(format, GenomePage(kind, panels), kInMemory, options);
}

// Puts prefix before the ids an SVG defines and before its references to them, so that several
// SVGs can share one document without their ids clashing. With prefix "a-", url(#surface1) becomes
// url(#a-surface1).
std::string SvgWithIdPrefix(const std::string& svg, const std::string& prefix) {
  if (prefix.empty()) return svg;
  std::string out;
  // The extra fiftieth is only a guess at the growth, to save reallocations; the string still
  // grows if more is needed.
  out.reserve(svg.size() + svg.size() / 50);
  for (std::size_t i = 0; i < svg.size();) {
    bool matched = false;
    // The leading blank keeps attributes whose names merely end in id from matching. The last
    // marker also fits xlink:href, and takes only references within the document, as those start
    // with #.
    for (const char* marker : {" id=\"", "url(#", "href=\"#"}) {
      const std::size_t length = std::strlen(marker);
      if (svg.compare(i, length, marker) == 0) {
        out.append(marker);
        out.append(prefix);
        // Moves past the marker only; the id itself is then copied character by character by the
        // line below the loop.
        i += length;
        matched = true;
        break;
      }
    }
    if (!matched) out += svg[i++];
  }
  return out;
}

}  // namespace halvorn
