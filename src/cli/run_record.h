// Everything a command-line run found, kept for its machine-readable
// records (the table and the JSON file): the settings, the observed
// statistics, the counts and critical values of every recombination
// parameter, and the numbers of every graph drawn.
//
// Parameters are indexed 1..parameters.NumRecomb as in the report;
// criticalBins[r - 1] belongs to parameter r. graphRecombIndex is the
// parameter the graph's P-values are taken against, 0 when there is none
// (no G-test could be done).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alignment/site_classification.h"
#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "graph/window_table.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/results_report.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/tail_counts.h"

namespace halvorn {

// One row of a graph's table of possible values.
struct PossibleValue {
  SmallInt polyCount = 0;  // a, of w sites
  long double gValue = 0.0L;
  std::optional<long double> pValue;
};

// The numbers of one graph, as its saved tables hold them. Without G-values
// (a window size below the smallest tested), the windows carry no G or P
// and there are no possible values.
struct GraphRecord {
  SmallInt windowSize = 0;
  bool withGValues = false;
  std::vector<WindowNumbers> windows;
  std::vector<std::optional<long double>> windowPValues;  // one per window
  std::vector<PossibleValue> possibleValues;
};

GraphRecord MakeGraphRecord(SmallInt windowSize, const ObservedData& observed, const ObservedStatistics& stats,
                            const RunResults& results, LongInt numReps);

struct RunRecord {
  std::vector<std::string> commandLine;
  std::uint32_t seed = 0;
  StreamMode streams = StreamMode::kOneStream;  // how the replicates were drawn from the seed
  NullModel nullModel = NullModel::kClassic;    // the model the replicates were simulated under
  double divergenceTime = 0.0;                  // used by the simulation, 4N generations
  bool divergenceGiven = false;                 // given with --divergence-time, else estimated
  std::int64_t clockSeconds = 0;                // when the run started
  std::string inputPath;
  std::string inputSha256;
  // How the sites were taken from an alignment, when the input is one.
  std::optional<SiteClassification> alignment;
  std::string outputPath;
  RunParameters parameters;
  ObservedData observed;
  ObservedStatistics statistics;
  TailCounts counts;
  std::vector<CriticalBins> criticalBins;
  SmallInt graphRecombIndex = 0;
  std::vector<GraphRecord> graphs;
};

// Halvorn's version, as --version shows it.
const char* HalvornVersion();

// A 64-bit real in its shortest form that reads back to the same value.
std::string ShortestReal(double value);

// The clock reading as an ISO 8601 date and time in UTC.
std::string UtcDateTime(std::int64_t seconds);

}  // namespace halvorn
