// The sliding-window graph of one window size, drawn from the observed sites
// and the latest run.
//
// DoGraph asks whether to save, appends the window table (and, for a size
// of at least the smallest tested window size, the table of every possible
// G- and P-value) to the output file when the answer is a lowercase "y", and
// always draws the text plot on the console. It keeps nothing between calls.
// WriteGraph is DoGraph after its question: the menu and the command line's
// graphs both draw and save through it.
// It expects 1 <= graphWindowSize <= observed.NumVarSites, as the menu
// ensures, and numReps >= 1.
#pragma once

#include "common/console.h"
#include "common/numeric_types.h"
#include "common/output_file.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"

namespace halvorn {

void WriteGraph(bool saving, SmallInt graphWindowSize, const ObservedData& observed, const ObservedStatistics& stats,
                const RunResults& results, LongInt numReps, Console& console, OutputFile& output);

void DoGraph(SmallInt graphWindowSize, const ObservedData& observed, const ObservedStatistics& stats,
             const RunResults& results, LongInt numReps, Console& console, OutputFile& output);

}  // namespace halvorn
