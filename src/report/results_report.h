// Everything a run reports: the header block (file only, at the start of the
// run), the screen summary, one results row per recombination parameter (file
// first, then screen) and the table of critical values of the largest G.
//
// The G columns are reported only when the data allowed G-tests; otherwise
// they show dashes and the critical-value table has its two head lines only.
// The rows and the critical-value table render a GeneResult: the critical
// values are computed with it (results/critical_values.h), not here. A
// result stopped part-way has rows and critical values for its finished
// parameters only, and a line after them saying where and why it stopped.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"
#include "common/output_file.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "results/gene_result.h"

namespace halvorn {

// Lines 2 to 7 of the header block, without line ends.
std::array<std::string, 6> RunSettingsLines(const RunParameters& params, const ObservedData& observed);
// The row of observed values under the column head.
std::string ObservedRow(const ObservedStatistics& stats);

void WriteHeaderBlock(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                      OutputFile& output);

void WriteScreenSummary(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                        Console& console);

// With sequential stopping each row shows a test's k over its own b, and a
// table of the replicates each test used follows the rows.
void WriteResultsRows(const GeneResult& result, Console& console, OutputFile& output);

// The lines of that table: a title naming H and the cap, a head, one row
// per parameter (no line ends).
std::vector<std::string> ReplicatesUsedLines(const GeneResult& result);

void WriteCriticalValues(const GeneResult& result, Console& console, OutputFile& output);

// The line that ends the run of a result stopped part-way (no line end):
// "Run stopped after recombination parameter 2 of 3: interrupted by SIGTERM."
std::string RunStoppedLine(const GeneResult& result);

}  // namespace halvorn
