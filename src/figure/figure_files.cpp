#include "figure/figure_files.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "common/errors.h"
#include "figure/figure_canvas.h"
#include "figure/figure_format.h"
#include "figure/null_distribution_figure.h"
#include "figure/sliding_window_figure.h"
#include "output/output_writer.h"

namespace halvorn {
namespace {

// One page of a figure: its size in points, how to draw it and the texts an
// SVG names it by.
struct FigurePage {
  double height = 0.0;
  std::function<void(FigureCanvas&)> draw;
  std::string title;
  std::string caption;
};

// Releases the font caches when a figure file is done, drawn or refused: made
// before any cairo object, so it ends after all of them.
class FontCacheRelease {
 public:
  FontCacheRelease() = default;
  FontCacheRelease(const FontCacheRelease&) = delete;
  FontCacheRelease& operator=(const FontCacheRelease&) = delete;
  ~FontCacheRelease() { ReleaseFontCaches(); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void CheckCairo(cairo_status_t status, const std::string& path) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw FigureWriteError("Cannot draw the figure \"" + path + "\": " + cairo_status_to_string(status));
  }
}

// Draws a page on a fresh context of surface; the context is checked before it goes.
void DrawPage(cairo_surface_t* surface, const FigurePage& page, bool drawGlyphs, double scale, const std::string& path,
              std::vector<PlacedText>* texts) {
  ContextPtr cr(cairo_create(surface), &cairo_destroy);
  cairo_scale(cr.get(), scale, scale);
  FigureCanvas canvas(cr.get(), drawGlyphs);
  page.draw(canvas);
  CheckCairo(cairo_status(cr.get()), path);
  if (texts != nullptr) *texts = canvas.Texts();
}

// The file is written whole beside its target and renamed into place (output/output_writer.h).
void WriteBytes(const std::string& path, const std::string& bytes, bool replace) {
  try {
    WriteCompleteFile(PlannedOutput{"the figure file", path, replace}, bytes);
  } catch (const FailureStop& failure) {
    throw FigureWriteError(failure.what());
  }
}

// ---- PNG ----

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFFu);
}

// The PNG with a pHYs chunk (pixels per metre) after its header chunk.
std::string WithResolution(const std::string& png, double dotsPerInch) {
  constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
  if (png.size() < kAfterHeader) return png;
  const auto perMetre = static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
  std::string chunk = "pHYs";
  AppendBigEndian(chunk, perMetre);
  AppendBigEndian(chunk, perMetre);
  chunk += '\x01';  // unit: metre
  std::string framed;
  AppendBigEndian(framed, 9);
  framed += chunk;
  AppendBigEndian(framed, Crc32(chunk));
  return png.substr(0, kAfterHeader) + framed + png.substr(kAfterHeader);
}

std::string RenderPng(const FigurePage& page, const std::string& path, double dotsPerInch) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, PngPixels(kFigureWidth, dotsPerInch),
                                                PngPixels(page.height, dotsPerInch)),
                     &cairo_surface_destroy);
  CheckCairo(cairo_surface_status(surface.get()), path);
  DrawPage(surface.get(), page, true, dotsPerInch / 72.0, path, nullptr);
  std::string bytes;
  CheckCairo(cairo_surface_write_to_png_stream(surface.get(), &AppendBytes, &bytes), path);
  return WithResolution(bytes, dotsPerInch);
}

// ---- SVG ----

std::string XmlEscaped(const std::string& text) {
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

std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string HexColour(const Rgb& colour) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", static_cast<unsigned>(std::lround(colour.r * 255.0)),
                static_cast<unsigned>(std::lround(colour.g * 255.0)),
                static_cast<unsigned>(std::lround(colour.b * 255.0)));
  return buffer;
}

std::string SvgText(const PlacedText& text) {
  static constexpr std::array<const char*, 3> kAnchors{"start", "middle", "end"};
  std::string element = "<text x=\"" + Number(text.x) + "\" y=\"" + Number(text.y) + "\" font-size=\"" +
                        Number(text.style.size) + "\" fill=\"" + HexColour(text.style.colour) + "\"";
  if (text.anchor != TextAnchor::kStart) {
    element += " text-anchor=\"" + std::string(kAnchors[static_cast<std::size_t>(text.anchor)]) + "\"";
  }
  if (text.style.bold) element += " font-weight=\"bold\"";
  if (text.style.italic) element += " font-style=\"italic\"";
  if (text.rotated) element += " transform=\"rotate(-90 " + Number(text.x) + " " + Number(text.y) + ")\"";
  return element + ">" + XmlEscaped(text.text) + "</text>\n";
}

std::string RenderSvg(const FigurePage& page, const std::string& path) {
  std::string bytes;
  std::vector<PlacedText> texts;
  {
    SurfacePtr surface(cairo_svg_surface_create_for_stream(&AppendBytes, &bytes, kFigureWidth, page.height),
                       &cairo_surface_destroy);
    CheckCairo(cairo_surface_status(surface.get()), path);
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    DrawPage(surface.get(), page, false, 1.0, path, &texts);
    cairo_surface_finish(surface.get());
    CheckCairo(cairo_surface_status(surface.get()), path);
  }
  const std::size_t open = bytes.find("<svg");
  const std::size_t openEnd = open == std::string::npos ? open : bytes.find('>', open);
  const std::size_t close = bytes.rfind("</svg>");
  if (openEnd == std::string::npos || close == std::string::npos || close < openEnd) {
    throw FigureWriteError("Cannot draw the figure \"" + path + "\": cairo wrote no SVG element");
  }
  std::string labels = "<g font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  for (const PlacedText& text : texts) labels += SvgText(text);
  labels += "</g>\n";
  const std::string head =
      "\n<title>" + XmlEscaped(page.title) + "</title>\n<desc>" + XmlEscaped(page.caption) + "</desc>";
  return bytes.substr(0, openEnd + 1) + head + bytes.substr(openEnd + 1, close - openEnd - 1) + labels +
         bytes.substr(close);
}

// ---- PDF ----

std::string RenderPdf(const std::vector<FigurePage>& pages, const std::string& path) {
  std::string bytes;
  {
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(&AppendBytes, &bytes, kFigureWidth, pages.front().height),
                       &cairo_surface_destroy);
    CheckCairo(cairo_surface_status(surface.get()), path);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, pages.front().title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Halvorn");
    for (const FigurePage& page : pages) {
      cairo_pdf_surface_set_size(surface.get(), kFigureWidth, page.height);
      ContextPtr cr(cairo_create(surface.get()), &cairo_destroy);
      FigureCanvas canvas(cr.get(), true);
      page.draw(canvas);
      cairo_show_page(cr.get());
      CheckCairo(cairo_status(cr.get()), path);
    }
    cairo_surface_finish(surface.get());
    CheckCairo(cairo_surface_status(surface.get()), path);
  }
  return bytes;
}

std::string RenderSingle(FigureFormat format, const FigurePage& page, const std::string& path,
                         const FigureFileOptions& options) {
  switch (format) {
    case FigureFormat::kPng:
      return RenderPng(page, path, options.pngDotsPerInch);
    case FigureFormat::kSvg:
      return RenderSvg(page, path);
    case FigureFormat::kPdf:
      break;
  }
  return RenderPdf({page}, path);
}

FigureFormat RequireFormat(const std::string& path) {
  const FigureFormatChoice choice = FigureFormatFromPath(path);
  if (!choice.format) throw std::invalid_argument(choice.error);
  return *choice.format;
}

FigurePage SlidingWindowPage(const SlidingWindowFigureData& data) {
  return {SlidingWindowFigureHeight(), [&data](FigureCanvas& canvas) { DrawSlidingWindowFigure(canvas, data); },
          SlidingWindowFigureTitle(data), SlidingWindowFigureCaption(data)};
}

}  // namespace

int PngPixels(double points, double dotsPerInch) { return static_cast<int>(std::lround(points * dotsPerInch / 72.0)); }

std::vector<std::string> WriteSlidingWindowFigures(const std::string& path,
                                                   const std::vector<SlidingWindowFigureData>& figures,
                                                   const FigureFileOptions& options) {
  const FigureFormat format = RequireFormat(path);
  if (figures.empty()) return {};
  const FontCacheRelease release;
  std::vector<int> sizes;
  sizes.reserve(figures.size());
  for (const SlidingWindowFigureData& data : figures) sizes.push_back(data.windowSize);
  std::vector<std::string> paths = SlidingWindowFigurePaths(path, sizes);
  if (format == FigureFormat::kPdf) {
    std::vector<FigurePage> pages;
    pages.reserve(figures.size());
    for (const SlidingWindowFigureData& data : figures) pages.push_back(SlidingWindowPage(data));
    WriteBytes(path, RenderPdf(pages, path), options.replace);
    return paths;
  }
  for (std::size_t i = 0; i < figures.size(); ++i) {
    WriteBytes(paths[i], RenderSingle(format, SlidingWindowPage(figures[i]), paths[i], options), options.replace);
  }
  return paths;
}

void WriteNullFigure(const std::string& path, const NullFigureData& data, const FigureFileOptions& options) {
  const FigureFormat format = RequireFormat(path);
  const FontCacheRelease release;
  const FigurePage page{NullFigureHeight(data), [&data](FigureCanvas& canvas) { DrawNullFigure(canvas, data); },
                        NullFigureTitle(data), NullFigureCaption(data)};
  WriteBytes(path, RenderSingle(format, page, path, options), options.replace);
}

}  // namespace halvorn
