// The numbers the two figures draw, as plain values built from one run, so
// that the drawing code can be tried on small hand-made fixtures.
//
// SlidingWindowFigureData holds every window of one size (window s holds the
// variable sites s to s + w - 1, as in the saved window table, from which its
// numbers come), every variable site for the rug, the whole gene's share of
// polymorphisms and the P < 0.05 bounds. A bound is the share a / w of the
// first count a of polymorphisms, going up (or down) from the expected count,
// whose window G reaches the run's critical value MaxGCritOverall: the rule
// of the text plot's significance rows. When no bound can be drawn,
// boundsNote says why in a sentence the figure shows.
//
// NullFigureData holds, per recombination parameter run, the histogram of
// the largest G in 0.1 bins, its 5% and 1% critical values (as the report
// finds them) and the P-value of the observed largest G. When the data allow
// no G-test it holds no panel and `note` says why.
//
// Text fields hold valid UTF-8 without control characters (see
// FigureSafeText), so every figure format can hold them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/tail_counts.h"

namespace halvorn {

// What every figure's caption tells about the run.
struct FigureRunInfo {
  std::string geneName;
  int numSequences = 0;     // n
  long sequenceLength = 0;  // NumSites, in bp: the simulated length
  // The alignment's columns when the sites come from an alignment (their
  // positions are its columns), 0 for a sites file.
  long alignmentColumns = 0;
  long numReps = 0;  // replicates per recombination parameter
  std::uint32_t seed = 0;
};

struct WindowPoint {
  double start = 0.0;            // position of its first site
  double midpoint = 0.0;         // (start + end) / 2, as the saved table holds it
  double end = 0.0;              // position of its last site
  double proportion = 0.0;       // a / w, as the saved table holds it
  int polyCount = 0;             // a
  std::optional<double> pValue;  // only for a tested size and a run with a critical value
  bool significant = false;      // pValue < 0.05
};

struct SiteMark {
  double position = 0.0;
  bool polymorphism = false;  // otherwise a fixed difference
};

enum class BoundsState {
  kBoth,          // both bounds drawn
  kUpperOnly,     // no count below the expected one reaches the critical value
  kLowerOnly,     // no count above the expected one reaches it
  kUnreachable,   // no count of w sites reaches it
  kSizeUntested,  // w is below the smallest window size tested
  kNoCritical,    // the run set no critical value (no G-test possible)
};

struct SlidingWindowFigureData {
  FigureRunInfo run;
  int windowSize = 0;  // w
  int numVarSites = 0;
  double wholeProportion = 0.0;  // NumPoly / NumVarSites
  double axisStart = 0.0;        // the x axis spans axisStart to axisEnd (bp)
  double axisEnd = 0.0;
  std::vector<WindowPoint> windows;
  std::vector<SiteMark> sites;
  BoundsState boundsState = BoundsState::kNoCritical;
  std::optional<double> upperBound;  // shares a / w
  std::optional<double> lowerBound;
  double criticalG = 0.0;     // MaxGCritOverall, when a critical value exists
  double boundsRecomb = 0.0;  // RecombArray[MaxGRecombIndex], when one exists
  std::string boundsNote;     // empty when both bounds are drawn
  // The gene's own P-values, shown under the title; empty for none.
  std::string pValueText;
};

struct NullPanel {
  double recomb = 0.0;
  std::vector<long> bins;   // kHistogramBins counts, bin b for G = b / 10
  double critical95 = 0.0;  // G
  double critical99 = 0.0;
  long tailCount = 0;   // replicates whose largest G is at least as large as the data's
  double pValue = 0.0;  // (tailCount + 1) / (numReps + 1), as the tables give it
};

struct NullFigureData {
  FigureRunInfo run;
  bool gTestsDone = false;
  double observedMaxG = 0.0;
  int observedMaxGWindowSize = 0;
  std::vector<NullPanel> panels;  // one per parameter run, in order
  std::string note;               // why there are no panels, when there are none
};

// The lengths a caption names: "length 250 bp" for a sites file;
// "alignment of 1200 columns, simulated length 950 bp" for an alignment, whose
// positions (the axis) are its columns.
std::string FigureLengthText(const FigureRunInfo& run);

// text with every byte that is not part of valid UTF-8 replaced by "?" and
// every control character by a blank.
std::string FigureSafeText(const std::string& text);

FigureRunInfo MakeFigureRunInfo(const ObservedData& observed, const RunParameters& params, LongInt numReps,
                                std::uint32_t seed);

// The figure of window size w after a run with numReps replicates per
// parameter. Throws std::invalid_argument unless 1 <= w <= NumVarSites.
SlidingWindowFigureData MakeSlidingWindowFigureData(const ObservedData& observed, const ObservedStatistics& stats,
                                                    const RunResults& results, const RunParameters& params,
                                                    LongInt numReps, std::uint32_t seed, SmallInt w);

// A P-value as the figures show it: to three significant digits, at least
// two decimals ("0.000999", "0.0120", "0.500", "1.00").
std::string FigurePValueText(double p);

// The gene's P-values of parameter recombIndex (1..NumRecomb) as the
// sliding-window figure shows them, each (k + 1) / (B + 1) as the tables give
// it: "Gene P-values (R = 10): max G 0.0130 · runs 0.431 · K-S 0.0220 ·
// avg. G 0.0509", the G tests left out without a G-test, and a pointer to the
// report when there are other parameters.
std::string GenePValueText(const TailCounts& counts, const RunParameters& params, int recombIndex, bool gTestsDone,
                           LongInt numReps);

// Marks the figure's positions as the columns of an alignment of `columns`
// columns: the axis spans the whole alignment and the caption names both
// lengths, the alignment's and the simulated one.
void UseAlignmentAxis(SlidingWindowFigureData& data, long columns);

// The null-distribution figure; maxGTailCount[r] counts the replicates of
// parameter r (1..NumRecomb) whose largest G was at least as large as the data's.
NullFigureData MakeNullFigureData(const ObservedData& observed, const ObservedStatistics& stats,
                                  const RunResults& results, const RunParameters& params,
                                  const std::array<LongInt, kMaxRecomb + 1>& maxGTailCount, LongInt numReps,
                                  std::uint32_t seed);

}  // namespace halvorn
