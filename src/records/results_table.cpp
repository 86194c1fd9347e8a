/*
 * Turns a complete or part-way result into tab-separated text: the header from kColumns, then a
 * row for each recombination parameter asked for. A row is an array sized by kColumns and filled
 * by position, so names and values must stay in the same order. NA has two separate causes: data
 * without G-tests blanks the G columns of every row, and a parameter without results blanks its
 * whole block from the first P-value up to graph_parameter. Nothing is kept between calls and the
 * result is only read.
 */
#include "records/results_table.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "records/number_text.h"
#include "records/tsv_text.h"
#include "results/critical_values.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_settings.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

// The order here is the order of the values in ResultsTableText's row. A name added without its
// value still compiles, because an array fills missing initialisers with empty strings, so add
// both at the same place.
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
                                 "k_max_g",
                                 "b_max_g",
                                 "p_runs",
                                 "k_runs",
                                 "b_runs",
                                 "p_ks",
                                 "k_ks",
                                 "b_ks",
                                 "p_avg_g",
                                 "k_avg_g",
                                 "b_avg_g",
                                 "critical_g_5_percent",
                                 "critical_g_1_percent",
                                 "graph_parameter"};

// A name not in kColumns gives kColumns.size(), one past the last index; the static_assert below
// turns that into a failed build for the two names looked up.
constexpr std::size_t ColumnIndex(std::string_view name) {
  std::size_t i = 0;
  while (i < kColumns.size() && kColumns[i] != name) ++i;
  return i;
}

// The columns from the first P-value to the critical values hold a parameter's results.
constexpr std::size_t kFirstResultColumn = ColumnIndex("p_max_g");
constexpr std::size_t kGraphColumn = ColumnIndex("graph_parameter");
// Keeps the layout the NA loop relies on. With 31 columns, p_max_g is at 16 and graph_parameter at
// 30, so 16 < 30 and 30 + 1 == 31; a misspelt name would give 31 and fail one of the two.
static_assert(kFirstResultColumn < kGraphColumn && kGraphColumn + 1 == kColumns.size());

constexpr const char* kMissing = kTsvMissing;

std::string PValue(const ParameterResult& p, HeterogeneityTest test, LongInt exceedances) {
  return ShortestReal(p.PValue(test, exceedances));
}

std::string Used(const ParameterResult& p, HeterogeneityTest test) { return std::to_string(p.Used(test)); }

// Bins are tenths of G. Dividing by 10.0 gives the double nearest the decimal, so bin 3 is written
// 0.3, where 3 * 0.1 would be written 0.30000000000000004.
std::string Critical(int bin) { return ShortestReal(static_cast<double>(bin) / 10.0); }

}  // namespace

std::string ResultsTableText(const GeneResult& result) {
  const RunParameters& p = result.settings;
  const ObservedStatistics& s = result.statistics;
  const bool g = s.GTestsDone();
  const LongInt h = result.exceedances;
  std::string text;
  for (std::size_t i = 0; i < kColumns.size(); ++i) text += std::string(i == 0 ? "" : "\t") + kColumns[i];
  text += '\n';
  // Results are filled in parameter order, so their number is also the last finished parameter:
  // with NumRecomb 3 and two results, rows 1 and 2 take theirs and row 3 takes the empty `none`.
  const auto finished = static_cast<int>(result.parameters.size());
  const ParameterResult none;
  for (int r = 1; r <= p.NumRecomb; ++r) {
    const bool done = r <= finished;
    const ParameterResult& q = done ? result.Parameter(r) : none;
    // Built in full for an unfinished parameter too; what `none` yields in the result columns is a
    // placeholder that the loop below replaces.
    std::array<std::string, kColumns.size()> row = {
        TsvField(result.observed.GeneName),
        TsvField(p.IngroupName),
        TsvField(p.OutgroupName),
        std::to_string(p.NumSequences),
        std::to_string(p.NumSites),
        std::to_string(result.observed.NumPoly),
        std::to_string(result.observed.NumFixed),
        std::to_string(p.NumReps),
        std::to_string(result.seed),
        StreamModeName(result.streams),
        NullModelName(result.nullModel) + (result.demography ? "+demography" : ""),
        ShortestReal(p.RecombArray[static_cast<std::size_t>(r)]),
        g ? ShortestReal(static_cast<double>(s.MaxGReal)) : kMissing,
        std::to_string(s.NumRunsReal),
        ShortestReal(static_cast<double>(s.KSReal)),
        g ? ShortestReal(static_cast<double>(s.MaxAverageGReal)) : kMissing,
        g ? PValue(q, HeterogeneityTest::kMaxG, h) : kMissing,
        g ? std::to_string(q.Tail(HeterogeneityTest::kMaxG)) : kMissing,
        g ? Used(q, HeterogeneityTest::kMaxG) : kMissing,
        PValue(q, HeterogeneityTest::kRuns, h),
        std::to_string(q.Tail(HeterogeneityTest::kRuns)),
        Used(q, HeterogeneityTest::kRuns),
        PValue(q, HeterogeneityTest::kKs, h),
        std::to_string(q.Tail(HeterogeneityTest::kKs)),
        Used(q, HeterogeneityTest::kKs),
        g ? PValue(q, HeterogeneityTest::kAvgG, h) : kMissing,
        g ? std::to_string(q.Tail(HeterogeneityTest::kAvgG)) : kMissing,
        g ? Used(q, HeterogeneityTest::kAvgG) : kMissing,
        g ? Critical(q.critical.p95) : kMissing,
        g ? Critical(q.critical.p99) : kMissing,
        r == result.graphParameter ? "TRUE" : "FALSE",
    };
    // Overwrites indexes 16 to 29, which includes the runs and KS columns that a lack of G-tests
    // leaves filled.
    if (!done) {
      // A parameter the run did not finish has no results, only its settings and the data's statistics.
      for (std::size_t i = kFirstResultColumn; i < kGraphColumn; ++i) row[i] = kMissing;
    }
    for (std::size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : "\t") + row[i];
    text += '\n';
  }
  return text;
}

}  // namespace halvorn
