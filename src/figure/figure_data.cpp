/*
 * Gathers observed data and simulation results into plain values that the two figures can be drawn
 * from. The sliding-window data is built in order: sites, axis, windows, critical value, bounds
 * and finally the note, which reads what the earlier steps stored; UseAlignmentAxis may then
 * replace the axis. The null-distribution data holds one panel for each recombination parameter,
 * or only a note when no window G-test was possible. Both take their run details from
 * MakeFigureRunInfo, which cleans the gene name. The site arrays and those per recombination
 * parameter are read from index 1.
 */
#include "figure/figure_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "figure/figure_canvas.h"
#include "graph/text_plot.h"
#include "graph/window_table.h"
#include "results/critical_values.h"

namespace halvorn {
namespace {

// The length of the UTF-8 sequence starting at text[i], or 0 when it is not valid there.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
  // Plain char may be signed, so bytes are compared as unsigned values. The caller passes an `i`
  // inside the text.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned code = 0;
  if (lead < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 could only spell characters below 0x80 the long way, and those above
  // 0xF4 lie beyond Unicode's range, so neither has a branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside
  // the string.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E2 89 A5 gives 0x2, then 0x89, then 0x2265, the sign
    // for "greater than or equal".
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Refuses what the byte patterns alone let through: characters spelt longer than needed, code
  // points past the last one, and surrogates.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Reads the window size, critical G and its recombination parameter from `data`, so these have to
// be filled in first. An empty note means both bounds exist; kNoCritical leaves the switch for the
// last return.
std::string BoundsNote(BoundsState state, const SlidingWindowFigureData& data, LongInt minWindowSize) {
  const std::string w = std::to_string(data.windowSize);
  const std::string critical =
      "G \u2265 " + FixedText(data.criticalG, 1) + " (" + RecombLabel(data.boundsRecomb, true) + ")";
  switch (state) {
    case BoundsState::kBoth:
      return {};
    case BoundsState::kUpperOnly:
      return "No lower P < 0.05 bound: no window of " + w + " sites with fewer polymorphisms reaches " + critical + ".";
    case BoundsState::kLowerOnly:
      return "No upper P < 0.05 bound: no window of " + w + " sites with more polymorphisms reaches " + critical + ".";
    case BoundsState::kUnreachable:
      return "No P < 0.05 bounds: no window of " + w + " sites reaches " + critical + ".";
    case BoundsState::kSizeUntested:
      return "No P < 0.05 bounds: windows of " + w + " sites are below the smallest size tested (" +
             std::to_string(minWindowSize) + "), so they have no G- or P-values.";
    case BoundsState::kNoCritical:
      break;
  }
  return "No P < 0.05 bounds: these data allow no window G-test, so the run set no critical value.";
}

}  // namespace

std::string FigurePValueText(double p) {
  int decimals = 2;
  // Keeps three significant digits for small values: 0.0123 has a floored logarithm of -2, so it
  // gets 4 decimals, and 0.00042 prints as "0.000420". Exactly 0 and 1 skip the logarithm and keep
  // two decimals; 12 is the ceiling.
  if (p > 0.0 && p < 1.0) decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(p))), 2, 12);
  return FixedText(p, decimals);
}

std::string FigureLengthText(const FigureRunInfo& run) {
  if (run.alignmentColumns > 0) {
    return "alignment of " + std::to_string(run.alignmentColumns) + " columns, simulated length " +
           std::to_string(run.sequenceLength) + " bp";
  }
  return "length " + std::to_string(run.sequenceLength) + " bp";
}

// Cairo puts a context into an error state on invalid UTF-8, and XML forbids most control
// characters, so names pass through here before they are drawn. The result is never longer than
// the input, as each replacement is one byte.
std::string FigureSafeText(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      safe += '?';
      // Moves on by a single byte, so that a valid character right after a stray byte is still
      // found.
      ++i;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const bool c0OrDelete = length == 1 && (lead < 0x20 || lead == 0x7F);
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;  // U+0080..U+009F
    if (c0OrDelete || c1) {
      safe += ' ';
    } else {
      safe.append(text, i, length);
    }
    i += length;
  }
  return safe;
}

FigureRunInfo MakeFigureRunInfo(const ObservedData& observed, const RunParameters& params, LongInt numReps,
                                std::uint32_t seed) {
  FigureRunInfo run;
  run.geneName = FigureSafeText(observed.GeneName);
  run.numSequences = params.NumSequences;
  run.sequenceLength = params.NumSites;
  run.numReps = numReps;
  run.seed = seed;
  return run;
}

SlidingWindowFigureData MakeSlidingWindowFigureData(const ObservedData& observed, const ObservedStatistics& stats,
                                                    const RunResults& results, const RunParameters& params,
                                                    LongInt numReps, std::uint32_t seed, SmallInt w) {
  const LongInt numVarSites = observed.NumVarSites;
  // This also proves that there is at least one variable site, which the division and the front()
  // and back() calls below rely on.
  if (w < 1 || w > numVarSites) {
    throw std::invalid_argument("The window size " + std::to_string(w) + " is out of range: expected 1 to " +
                                std::to_string(numVarSites) + " variable sites.");
  }
  SlidingWindowFigureData data;
  data.run = MakeFigureRunInfo(observed, params, numReps, seed);
  data.windowSize = w;
  data.numVarSites = numVarSites;
  data.wholeProportion =
      static_cast<double>(static_cast<long double>(observed.NumPoly) / static_cast<long double>(numVarSites));

  for (LongInt i = 1; i <= numVarSites; ++i) {
    const auto site = static_cast<std::size_t>(i);
    data.sites.push_back({static_cast<double>(observed.MySiteNumber[site]), observed.MyRealPoly[site] == 'P'});
  }
  // First and last stand for the extremes only because the sites are taken to be in rising order.
  const double first = data.sites.front().position;
  const double last = data.sites.back().position;
  // When the sites fit within the sequence length, the axis shows the whole sequence; otherwise it
  // spans the sites themselves. If they all share one position it is made 1 wide, so that scaling
  // by its length never divides by zero.
  if (first >= 1.0 && last <= static_cast<double>(params.NumSites)) {
    data.axisStart = 0.0;
    data.axisEnd = static_cast<double>(params.NumSites);
  } else {
    data.axisStart = first;
    data.axisEnd = last > first ? last : first + 1.0;
  }

  // As the graph: P-values need a tested size, bounds besides a critical value.
  const bool withGValues = w >= stats.MinWindowSize;
  const bool hasCritical = NamesHistogramRow(results);
  // The window moves one site at a time: 10 sites and w = 4 give 7 windows, the last covering
  // sites 7 to 10.
  for (LongInt s = 1; s <= numVarSites + 1 - w; ++s) {
    const WindowNumbers numbers = MakeWindowNumbers(observed, w, s);
    WindowPoint point;
    point.start = numbers.start;
    point.midpoint = numbers.midpoint;
    point.end = numbers.end;
    point.proportion = numbers.propPoly;
    point.polyCount = numbers.polyCount;
    if (withGValues) {
      // Without a P-value the point keeps its defaults and is not marked significant.
      const std::optional<long double> pValue = WindowPValue(numbers.gValue, results, numReps);
      if (pValue) {
        point.pValue = static_cast<double>(*pValue);
        // Tested on the unrounded long double, and strictly: a P-value of exactly 0.05 is not
        // significant.
        point.significant = *pValue < 0.05L;
      }
    }
    data.windows.push_back(point);
  }

  // MaxGRecombIndex is used as an index only when the results name a row.
  if (hasCritical) {
    data.criticalG = static_cast<double>(results.MaxGCritOverall);
    data.boundsRecomb = params.RecombArray[static_cast<std::size_t>(results.MaxGRecombIndex)];
  }
  // The order of the cases matters: without a critical value the window size is beside the point,
  // and the search for bounds further down needs both.
  if (!stats.GTestsDone() || !hasCritical) {
    data.boundsState = BoundsState::kNoCritical;
  } else if (!withGValues) {
    data.boundsState = BoundsState::kSizeUntested;
  } else {
    const SignificanceCounts counts =
        FindSignificanceCounts(w, observed.NumPoly, observed.NumFixed, numVarSites, results.MaxGCritOverall);
    // Bounds are found as numbers of polymorphisms in a window but drawn as proportions: 9 of 12
    // sites becomes 0.75.
    const auto share = [w](int a) {
      return static_cast<double>(static_cast<long double>(a) / static_cast<long double>(w));
    };
    if (counts.upper) data.upperBound = share(*counts.upper);
    if (counts.lower) data.lowerBound = share(*counts.lower);
    data.boundsState = counts.upper ? (counts.lower ? BoundsState::kBoth : BoundsState::kUpperOnly)
                                    : (counts.lower ? BoundsState::kLowerOnly : BoundsState::kUnreachable);
  }
  // Comes last, since the note quotes values set above.
  data.boundsNote = BoundsNote(data.boundsState, data, stats.MinWindowSize);
  return data;
}

std::string GenePValueText(const TailCounts& counts, const RunParameters& params, int recombIndex, bool gTestsDone,
                           LongInt numReps) {
  // An index outside 1 to NumRecomb, or a run without replicates, gives an empty text; this guards
  // both the array reads and the division by numReps.
  if (recombIndex < 1 || recombIndex > params.NumRecomb || numReps < 1) return {};
  const auto r = static_cast<std::size_t>(recombIndex);
  const auto share = [numReps](LongInt count) { return FigurePValueText(TailPValue(count, numReps)); };
  std::string text = "Gene P-values (" + RecombLabel(params.RecombArray[r]) + "): ";
  // Without window G-tests the two G figures are left out, while the runs and K-S values still
  // stand.
  if (gTestsDone) text += "max G " + share(counts.MaxGTailCount[r]) + " \u00b7 ";
  text += "runs " + share(counts.RunsTailCount[r]) + " \u00b7 K-S " + share(counts.KSTailCount[r]);
  if (gTestsDone) text += " \u00b7 avg. G " + share(counts.AvgGTailCount[r]);
  if (params.NumRecomb > 1) text += " (other R: see the report)";
  return text;
}

// Call this on finished data: it replaces the axis chosen there but moves no site or window. The
// axis grows past `columns` if a site lies beyond it, so that no mark falls outside. A positive
// count also changes what FigureLengthText says.
void UseAlignmentAxis(SlidingWindowFigureData& data, long columns) {
  data.run.alignmentColumns = columns;
  data.axisStart = 0.0;
  data.axisEnd = static_cast<double>(columns);
  for (const SiteMark& site : data.sites) data.axisEnd = std::max(data.axisEnd, site.position);
}

NullFigureData MakeNullFigureData(const ObservedData& observed, const ObservedStatistics& stats,
                                  const RunResults& results, const RunParameters& params,
                                  const std::array<LongInt, kMaxRecomb + 1>& maxGTailCount, LongInt numReps,
                                  std::uint32_t seed) {
  NullFigureData data;
  data.run = MakeFigureRunInfo(observed, params, numReps, seed);
  data.gTestsDone = stats.GTestsDone();
  // Returns before any panel is made, so the note is then all there is to show beside the run
  // details.
  if (!data.gTestsDone) {
    data.note = "No window G-test: with " + std::to_string(observed.NumPoly) + " polymorphisms and " +
                std::to_string(observed.NumFixed) +
                " fixed differences no window size can be tested, so the run simulated no distribution of the "
                "largest G.";
    return data;
  }
  data.observedMaxG = static_cast<double>(stats.MaxGReal);
  data.observedMaxGWindowSize = stats.MaxGWindowSize;
  // Row 0 is not used: panels[0] holds the first recombination parameter, row 1.
  for (int r = 1; r <= params.NumRecomb; ++r) {
    const auto row = static_cast<std::size_t>(r);
    const MaxGHistogram& histogram = results.MaxGCountArray[row];
    const CriticalBins critical = FindCriticalBins(histogram, numReps);
    NullPanel panel;
    panel.recomb = params.RecombArray[row];
    panel.bins.assign(histogram.begin(), histogram.end());
    // A bin number counts tenths of G, so bin 57 stands for a critical value of 5.7.
    panel.critical95 = static_cast<double>(static_cast<long double>(critical.p95) / 10.0L);
    panel.critical99 = static_cast<double>(static_cast<long double>(critical.p99) / 10.0L);
    panel.tailCount = maxGTailCount[row];
    // Worked out from the tail count passed in, not from the bins, so the bins' width of 0.1 does
    // not coarsen it.
    panel.pValue = TailPValue(maxGTailCount[row], numReps);
    data.panels.push_back(std::move(panel));
  }
  return data;
}

}  // namespace halvorn
