// The drawing surface both figures draw on: a cairo context in points (1/72
// inch) plus the record of every text placed, and the shared look (font,
// colours, sizes) and axis ticks.
//
// cairo's SVG surface writes text as glyph outlines. So that an SVG keeps its
// text as text, a canvas made with drawGlyphs false draws no glyphs and only
// records each text with its place and style; the SVG writer then adds them
// as <text> elements. Measuring text always uses the font, so the layout is
// the same either way.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace halvorn {

struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

// An sRGB colour from 0xRRGGBB.
constexpr Rgb RgbHex(unsigned hex) {
  return {static_cast<double>((hex >> 16) & 0xFFu) / 255.0, static_cast<double>((hex >> 8) & 0xFFu) / 255.0,
          static_cast<double>(hex & 0xFFu) / 255.0};
}

// The palette: Okabe-Ito colours, apart for colour-blind readers, paired with
// distinct marks or places so that a grey print still separates them.
namespace figure_colours {
inline constexpr unsigned kBlueHex = 0x0072B2;        // windows, polymorphisms
inline constexpr unsigned kVermillionHex = 0xD55E00;  // P < 0.05 windows, observed G (nothing else)
inline constexpr unsigned kOrangeHex = 0xE69F00;      // fixed differences
inline constexpr unsigned kSkyBlueHex = 0x56B4E9;     // simulated histograms
inline constexpr Rgb kBlue = RgbHex(kBlueHex);
inline constexpr Rgb kVermillion = RgbHex(kVermillionHex);
inline constexpr Rgb kOrange = RgbHex(kOrangeHex);
inline constexpr Rgb kSkyBlue = RgbHex(kSkyBlueHex);
inline constexpr Rgb kBlack = RgbHex(0x000000);
inline constexpr Rgb kGrey = RgbHex(0x808080);
inline constexpr Rgb kDarkGrey = RgbHex(0x404040);
inline constexpr Rgb kLightGrey = RgbHex(0xD9D9D9);
inline constexpr Rgb kWhite = RgbHex(0xFFFFFF);
}  // namespace figure_colours

// Figures are 17 cm wide; no text is smaller than 8 pt at that width.
inline constexpr double kPointsPerCm = 72.0 / 2.54;
inline constexpr double kFigureWidth = 17.0 * kPointsPerCm;
inline constexpr double kSmallText = 8.0;
inline constexpr double kBodyText = 9.0;
inline constexpr double kTitleText = 10.5;
inline constexpr const char* kFontFamily = "DejaVu Sans";

enum class TextAnchor { kStart, kMiddle, kEnd };

struct TextStyle {
  double size = kBodyText;
  bool bold = false;
  bool italic = false;
  Rgb colour = figure_colours::kBlack;
};

// One text as placed: its baseline starts, centres or ends at (x, y) in the
// page's points; rotated texts run upwards, turned about (x, y). width is
// its advance along the baseline, so that a layout can be checked for overlaps.
struct PlacedText {
  std::string text;
  double x = 0.0;
  double y = 0.0;
  TextStyle style;
  TextAnchor anchor = TextAnchor::kStart;
  bool rotated = false;
  double width = 0.0;

  // The text's extent across, in the page's points (unrotated texts).
  double Left() const;
  double Right() const;
};

// One straight line as drawn (Line, DashedLine), for the same checks.
struct PlacedLine {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
};

// A rectangle a drawing reserved for a note or label, for the same checks.
struct PlacedBox {
  std::string name;
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

class FigureCanvas {
 public:
  // cr must stay valid while the canvas is used; its units are points.
  FigureCanvas(cairo_t* cr, bool drawGlyphs);

  cairo_t* Cairo() const { return cr_; }

  void SetColour(const Rgb& colour);
  double TextWidth(const std::string& text, const TextStyle& style);
  void Text(const std::string& text, double x, double y, const TextStyle& style, TextAnchor anchor = TextAnchor::kStart,
            bool rotated = false);
  // Text on a white ground a little larger than it, so that lines beneath never hide it.
  void TextOnGround(const std::string& text, double x, double y, const TextStyle& style, TextAnchor anchor);
  // text shortened with "…" until it is at most maxWidth wide.
  std::string Fit(const std::string& text, const TextStyle& style, double maxWidth);
  // The words of text in lines no wider than maxWidth (a longer word keeps a line of its own).
  std::vector<std::string> Wrap(const std::string& text, const TextStyle& style, double maxWidth);

  void Line(double x0, double y0, double x1, double y1, double width, const Rgb& colour);
  void DashedLine(double x0, double y0, double x1, double y1, double width, const Rgb& colour, double on, double off);

  // Records a box a figure placed (a note's frame), drawing nothing.
  void NoteBox(const PlacedBox& box) { boxes_.push_back(box); }

  const std::vector<PlacedText>& Texts() const { return texts_; }
  const std::vector<PlacedLine>& Lines() const { return lines_; }
  const std::vector<PlacedBox>& Boxes() const { return boxes_; }

 private:
  void SelectFont(const TextStyle& style);

  cairo_t* cr_;
  bool drawGlyphs_;
  std::vector<PlacedText> texts_;
  std::vector<PlacedLine> lines_;
  std::vector<PlacedBox> boxes_;
};

// Ticks at multiples of a 1-2-5 step (1, 2, 5, 10, 20, ...) that lie within
// lo to hi, about `target` of them (at least 2 when lo < hi).
std::vector<double> NiceTicks(double lo, double hi, int target);

// A tick value with as many decimals as its step needs.
std::string TickLabel(double value, double step);

// A value with a fixed number of decimals ("%.*f").
std::string FixedText(double value, int decimals);

// A recombination parameter as it is typed, with up to two decimals and
// none it does not need: 10, 2.5, 0.25.
std::string RecombText(double recomb);

// "R = 10": the one form every figure names a recombination parameter in.
// With noBreak the spaces are no-break spaces, so that a wrapped note never
// parts it.
std::string RecombLabel(double recomb, bool noBreak = false);

// cairo and fontconfig keep every font a canvas selects in caches that live
// as long as the process. ReleaseFontCaches empties them, so that a program
// that has drawn figures ends holding none of that memory. Call it only when
// no cairo object is left and no other thread draws; the figure writers
// (figure_files.h) call it once each file is drawn. The next font selected
// fills the caches again.
void ReleaseFontCaches();

}  // namespace halvorn
