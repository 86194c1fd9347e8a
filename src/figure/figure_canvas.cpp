/*
 * Draws text and lines on the caller's cairo context and keeps a record of each, so that a layout
 * can be checked or its text written by other means. Text is measured through TextWidth, which
 * selects the font first; fitting, wrapping and anchoring all rest on that one width. The free
 * functions below need no canvas: they choose axis ticks and format numbers. ReleaseFontCaches
 * belongs after all drawing.
 */
#include "figure/figure_canvas.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace halvorn {

double PlacedText::Left() const {
  return anchor == TextAnchor::kStart ? x : anchor == TextAnchor::kMiddle ? x - width / 2.0 : x - width;
}

double PlacedText::Right() const { return Left() + width; }

FigureCanvas::FigureCanvas(cairo_t* cr, bool drawGlyphs) : cr_(cr), drawGlyphs_(drawGlyphs) {}

void FigureCanvas::SetColour(const Rgb& colour) { cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b); }

// The font is state of the context: Text relies on TextWidth having left the right one selected
// for cairo_show_text.
void FigureCanvas::SelectFont(const TextStyle& style) {
  cairo_select_font_face(cr_, kFontFamily, style.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, style.size);
}

double FigureCanvas::TextWidth(const std::string& text, const TextStyle& style) {
  SelectFont(style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text.c_str(), &extents);
  // The advance, unlike the ink's width, counts spaces at the ends and is how far the pen moves.
  return extents.x_advance;
}

void FigureCanvas::Text(const std::string& text, double x, double y, const TextStyle& style, TextAnchor anchor,
                        bool rotated) {
  const double width = TextWidth(text, style);
  texts_.push_back({text, x, y, style, anchor, rotated, width});
  // The text is already measured and recorded here, so both modes leave the same record.
  if (!drawGlyphs_) return;
  const double shift = anchor == TextAnchor::kStart ? 0.0 : anchor == TextAnchor::kMiddle ? width / 2.0 : width;
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  // Cairo's y axis points down, so a negative quarter turn makes text run upwards. Moving the
  // origin to (x, y) first makes that the pivot and lets the anchor shift run along the baseline.
  if (rotated) cairo_rotate(cr_, -M_PI / 2.0);
  SetColour(style.colour);
  cairo_move_to(cr_, -shift, 0.0);
  cairo_show_text(cr_, text.c_str());
  cairo_restore(cr_);
}

void FigureCanvas::TextOnGround(const std::string& text, double x, double y, const TextStyle& style,
                                TextAnchor anchor) {
  const double width = TextWidth(text, style);
  const double left = anchor == TextAnchor::kStart ? x : anchor == TextAnchor::kMiddle ? x - width / 2.0 : x - width;
  cairo_save(cr_);
  // y is the baseline: at size 10 the ground reaches from 8 above it to 2.5 below, with 1.5 spare
  // at each side. It is painted before the text, and also when glyphs are not drawn.
  cairo_rectangle(cr_, left - 1.5, y - 0.8 * style.size, width + 3.0, 1.05 * style.size);
  cairo_set_source_rgba(cr_, 1.0, 1.0, 1.0, 0.85);
  cairo_fill(cr_);
  cairo_restore(cr_);
  Text(text, x, y, style, anchor);
}

std::string FigureCanvas::Fit(const std::string& text, const TextStyle& style, double maxWidth) {
  if (TextWidth(text, style) <= maxWidth) return text;
  std::string shortened = text;
  while (!shortened.empty()) {
    // Drop one whole UTF-8 character.
    do {
      shortened.pop_back();
    } while (!shortened.empty() && (static_cast<unsigned char>(shortened.back()) & 0xC0u) == 0x80u);
    if (!shortened.empty()) shortened.pop_back();
    std::string candidate = shortened + "\u2026";
    if (TextWidth(candidate, style) <= maxWidth) return candidate;
  }
  return "\u2026";
}

std::vector<std::string> FigureCanvas::Wrap(const std::string& text, const TextStyle& style, double maxWidth) {
  std::vector<std::string> lines;
  // Extraction splits at white space and swallows runs of it. In the C locale the bytes of a
  // no-break space are not white space, so a label from RecombLabel with noBreak stays one word.
  std::istringstream words(text);
  std::string word;
  std::string line;
  while (words >> word) {
    std::string candidate = line;
    if (!candidate.empty()) candidate += ' ';
    candidate += word;
    // Without the test for an empty line, a first word that is too wide would put a blank line
    // before itself.
    if (!line.empty() && TextWidth(candidate, style) > maxWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void FigureCanvas::Line(double x0, double y0, double x1, double y1, double width, const Rgb& colour) {
  DashedLine(x0, y0, x1, y1, width, colour, 0.0, 0.0);
}

void FigureCanvas::DashedLine(double x0, double y0, double x1, double y1, double width, const Rgb& colour, double on,
                              double off) {
  lines_.push_back({x0, y0, x1, y1});
  cairo_save(cr_);
  // Cairo treats a dash pattern of zeros as an error, so solid lines set none. The save and
  // restore keep a pattern from reaching later strokes.
  if (on > 0.0) {
    const std::array<double, 2> dashes{on, off};
    cairo_set_dash(cr_, dashes.data(), 2, 0.0);
  }
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  SetColour(colour);
  cairo_move_to(cr_, x0, y0);
  cairo_line_to(cr_, x1, y1);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

std::vector<double> NiceTicks(double lo, double hi, int target) {
  std::vector<double> ticks;
  if (!(hi > lo) || target < 1) return {lo};
  const double rough = (hi - lo) / target;
  // For 0 to 1000 and target 6, rough is about 167 and power 100; 100 is too small, so the step is
  // 200 and the ticks are 0, 200, up to 1000.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough * 0.999) break;
  }
  // The small allowance keeps a `lo` that is itself a multiple from being rounded up to the next
  // one.
  const double first = std::ceil(lo / step - 1e-9) * step;
  for (double k = 0.0;; k += 1.0) {
    const double tick = first + k * step;
    if (tick > hi + step * 1e-9) break;
    // A tiny rounding remainder near zero would otherwise print as "-0".
    ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
  }
  // A coarse step can miss a narrow range: 11 to 19 with target 1 has no multiple of 10, target 2
  // finds only 15, and target 4 gives 12, 14, 16, 18. The limit of 100 ends the recursion.
  if (ticks.size() < 2 && target < 100) return NiceTicks(lo, hi, target * 2);
  return ticks;
}

std::string TickLabel(double value, double step) {
  int decimals = 0;
  // A step of 0.05 needs 2 decimals. The allowance keeps a step of 0.1 at 1 decimal despite
  // rounding in the logarithm.
  if (step > 0.0 && step < 1.0) decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return FixedText(value, std::clamp(decimals, 0, 6));
}

std::string FixedText(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string RecombText(double recomb) {
  std::string text = FixedText(recomb, 2);
  while (text.back() == '0') text.pop_back();
  // The zeros stop at the point, so 10 goes from "10.00" to "10." to "10" and keeps its own zero.
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string RecombLabel(double recomb, bool noBreak) {
  return (noBreak ? "R\u00a0=\u00a0" : "R = ") + RecombText(recomb);
}

void ReleaseFontCaches() {
  // Cairo's caches hold fontconfig objects, so they are emptied before fontconfig shuts down.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace halvorn
