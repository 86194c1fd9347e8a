/*
 * Renders a finished run as tab-separated text: one header line, then one row per recombination
 * parameter. Nothing is written to disk here; the text is returned. Columns for the run as a whole
 * repeat on each row, so a row can be read alone or joined with rows of other runs.
 */
#include "cli/results_table.h"

#include <array>
#include <cstddef>

namespace halvorn {
namespace {

// Order matters: the row in ResultsTableText lists its values in this order with no names, and
// takes its length from this array. Too many values fail to compile, too few leave empty cells at
// the end.
constexpr std::array kColumns = {"gene",
                                 "ingroup",
                                 "outgroup",
                                 "sequences",
                                 "length",
                                 "polymorphisms",
                                 "fixed_differences",
                                 "replicates",
                                 "seed",
                                 "streams",
                                 "null_model",
                                 "recombination",
                                 "observed_max_g",
                                 "observed_runs",
                                 "observed_ks",
                                 "observed_avg_g",
                                 "p_max_g",
                                 "p_runs",
                                 "p_ks",
                                 "p_avg_g",
                                 "critical_g_5_percent",
                                 "critical_g_1_percent",
                                 "graph_parameter"};

constexpr const char* kMissing = "NA";

// Tabs and line breaks in a name would split a cell or a row, so each becomes one space.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The plain fraction of replicates: 50 of 1000 gives 0.05. Casting first avoids integer division,
// which would give 0.
std::string Share(LongInt count, LongInt numReps) {
  return ShortestReal(static_cast<double>(count) / static_cast<double>(numReps));
}

// Bins are tenths of G, so bin 73 is 7.3.
std::string Critical(int bin) { return ShortestReal(static_cast<double>(bin) / 10.0); }

}  // namespace

std::string ResultsTableText(const RunRecord& record) {
  const RunParameters& p = record.parameters;
  // False when the G tests were not done; the G columns then hold NA, while the runs and KS
  // columns keep their numbers.
  const bool g = record.statistics.GTestsDone();
  std::string text;
  for (std::size_t i = 0; i < kColumns.size(); ++i) text += std::string(i == 0 ? "" : "\t") + kColumns[i];
  text += '\n';
  for (int r = 1; r <= p.NumRecomb; ++r) {
    // criticalBins counts from 0, while RecombArray and the tail counts are indexed from 1 by r
    // itself.
    const CriticalBins& bins = record.criticalBins[static_cast<std::size_t>(r - 1)];
    const std::array<std::string, kColumns.size()> row = {
        Field(record.observed.GeneName),
        Field(p.IngroupName),
        Field(p.OutgroupName),
        std::to_string(p.NumSequences),
        std::to_string(p.NumSites),
        std::to_string(record.observed.NumPoly),
        std::to_string(record.observed.NumFixed),
        std::to_string(p.NumReps),
        std::to_string(record.seed),
        StreamModeName(record.streams),
        NullModelName(record.nullModel),
        ShortestReal(p.RecombArray[static_cast<std::size_t>(r)]),
        g ? ShortestReal(static_cast<double>(record.statistics.MaxGReal)) : kMissing,
        std::to_string(record.statistics.NumRunsReal),
        ShortestReal(static_cast<double>(record.statistics.KSReal)),
        g ? ShortestReal(static_cast<double>(record.statistics.MaxAverageGReal)) : kMissing,
        g ? Share(record.counts.MaxGTailCount[static_cast<std::size_t>(r)], p.NumReps) : kMissing,
        Share(record.counts.RunsTailCount[static_cast<std::size_t>(r)], p.NumReps),
        Share(record.counts.KSTailCount[static_cast<std::size_t>(r)], p.NumReps),
        g ? Share(record.counts.AvgGTailCount[static_cast<std::size_t>(r)], p.NumReps) : kMissing,
        g ? Critical(bins.p95) : kMissing,
        g ? Critical(bins.p99) : kMissing,
        r == record.graphRecombIndex ? "TRUE" : "FALSE",
    };
    for (std::size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : "\t") + row[i];
    text += '\n';
  }
  return text;
}

}  // namespace halvorn
