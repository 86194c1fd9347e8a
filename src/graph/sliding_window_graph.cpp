/*
 * Takes one window size from the question about saving to the printed plot. Each window along the
 * sites is turned into numbers once, and the same numbers feed the plot's grid and, when saving, a
 * line of the output file. The plot is drawn last, after the file has had its heading, window
 * lines and closing table.
 */
#include "graph/sliding_window_graph.h"

#include <cstddef>
#include <optional>

#include "graph/text_plot.h"
#include "graph/window_table.h"

namespace halvorn {
namespace {

constexpr const char* kSaveQuestion = "Would you like to save the numbers used in the graph? Enter \"y\" or \"n\": ";

}  // namespace

void DoGraph(SmallInt graphWindowSize, const ObservedData& observed, const ObservedStatistics& stats,
             const RunResults& results, LongInt numReps, Console& console, OutputFile& output) {
  // The menu only passes sizes from 1 to NumVarSites; nothing else has windows.
  if (graphWindowSize < 1 || graphWindowSize > observed.NumVarSites) return;

  console.Write(kSaveQuestion);
  const bool saving = console.RequireLetterAnswer().Is('y');
  WriteGraph(saving, graphWindowSize, observed, stats, results, numReps, console, output);
}

void WriteGraph(bool saving, SmallInt graphWindowSize, const ObservedData& observed, const ObservedStatistics& stats,
                const RunResults& results, LongInt numReps, Console& console, OutputFile& output) {
  const SmallInt w = graphWindowSize;
  const LongInt numVarSites = observed.NumVarSites;
  // DoGraph has the same test, but WriteGraph can be called without it. Past this line numVarSites
  // is at least 1, which the reads of MySiteNumber below rely on.
  if (w < 1 || w > numVarSites) return;

  // G- and P-values need a window size the run tested; significance rows
  // need, besides, the critical value of a histogram row.
  const bool withGValues = w >= stats.MinWindowSize;
  const bool hasCriticalValue = NamesHistogramRow(results);

  if (saving) WriteSavedHeading(output, w, withGValues);

  TextPlot plot;
  if (withGValues && hasCriticalValue) {
    // The dots go in before any window is marked: dotting overwrites a whole row and would erase
    // an X already there.
    plot.SetSignificanceRows(
        FindSignificanceRows(w, observed.NumPoly, observed.NumFixed, numVarSites, results.MaxGCritOverall));
  }

  const LongInt firstPosition = observed.MySiteNumber[1];
  const LongInt lastPosition = observed.MySiteNumber[static_cast<std::size_t>(numVarSites)];
  // With 10 sites and w = 3, the last window starts at s = 8 and holds sites 8 to 10.
  for (LongInt s = 1; s <= numVarSites + 1 - w; ++s) {
    const WindowNumbers window = MakeWindowNumbers(observed, w, s);
    plot.MarkWindow(window.start, window.end, window.polyCount, w, lastPosition);
    if (saving) {
      const auto pValue = withGValues ? WindowPValue(window.gValue, results, numReps) : std::nullopt;
      output.WriteLine(WindowLine(window, withGValues, pValue));
    }
  }

  if (saving && withGValues) WriteAllPossibleValues(output, w, observed, results, numReps);

  plot.Draw(console, firstPosition, lastPosition);
}

}  // namespace halvorn
