/*
 * Turns one finished run into figure data and an HTML page. RunHtmlPage has MakeGenePageView
 * gather text pairs, tables and drawn figures into a view, then hands it to GenePageHtml. Settings
 * and observed values are formatted here from the result, while P-values and critical values are
 * cut from the parsed text of the results table. RunSlidingWindowFigureData and RunNullFigureData
 * add to the figure code's data what the result alone holds, such as the P-value text and the
 * alignment's width.
 */
#include "cli/run_html.h"

#include <cstddef>
#include <sstream>

#include "common/run_parameters.h"
#include "common/version.h"
#include "figure/figure_files.h"
#include "figure/figure_format.h"
#include "figure/null_distribution_figure.h"
#include "figure/sliding_window_figure.h"
#include "observed/alignment_counts.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "records/number_text.h"
#include "records/results_table.h"
#include "records/tsv_text.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_settings.h"
#include "significance/tail_counts.h"

namespace halvorn {
namespace {

// The columns named, from every row after the header, under the given titles.
HtmlTable Columns(const std::vector<std::vector<std::string>>& table, const std::vector<std::string>& names,
                  const std::vector<std::string>& titles) {
  // The table must have a header row, as front() is read without a check. Each name must stand
  // exactly once in that row: cells follow the order of the indexes found, and only then do they
  // line up with the titles.
  HtmlTable out;
  out.header = titles;
  std::vector<std::size_t> at;
  for (const std::string& name : names) {
    for (std::size_t i = 0; i < table.front().size(); ++i) {
      if (table.front()[i] == name) at.push_back(i);
    }
  }
  for (std::size_t r = 1; r < table.size(); ++r) {
    std::vector<std::string> row;
    row.reserve(at.size());
    // A row shorter than the header gives an empty cell, so the other cells keep their columns.
    for (const std::size_t i : at) row.push_back(i < table[r].size() ? table[r][i] : std::string());
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::string Real(long double value) { return ShortestReal(static_cast<double>(value)); }

// The result's tail counts as the figures take them, in rows 1..NumRecomb.
TailCounts Counts(const GeneResult& result) {
  // Parameters are numbered from 1 here as in the result, so no row is shifted; rows the loop does
  // not reach stay as TailCounts made them.
  TailCounts counts;
  for (int r = 1; r <= result.settings.NumRecomb; ++r) {
    for (const HeterogeneityTest test : kTests) counts.Tail(test, r) = result.Parameter(r).Tail(test);
  }
  return counts;
}

}  // namespace

SlidingWindowFigureData RunSlidingWindowFigureData(const GeneResult& result, const RunResults& results, SmallInt w) {
  const RunParameters& p = result.settings;
  SlidingWindowFigureData data =
      MakeSlidingWindowFigureData(result.observed, result.statistics, results, p, p.NumReps, result.seed, w);
  // With no graph parameter (a value below 1) the P-value text is asked for parameter 1, the first
  // row of the counts: 0 becomes 1, while 3 stays 3.
  const int index = result.graphParameter >= 1 ? result.graphParameter : 1;
  data.pValueText = GenePValueText(Counts(result), p, index, result.statistics.GTestsDone(), p.NumReps);
  // The column count comes from the alignment; a run without one keeps the axis the data were made
  // with.
  if (result.alignment) UseAlignmentAxis(data, static_cast<long>(result.alignment->alignmentColumns));
  return data;
}

NullFigureData RunNullFigureData(const GeneResult& result, const RunResults& results) {
  const RunParameters& p = result.settings;
  // The temporary from Counts lives until the whole call has returned, so its max G counts can be
  // passed straight in.
  NullFigureData data = MakeNullFigureData(result.observed, result.statistics, results, p, Counts(result).MaxGTailCount,
                                           p.NumReps, result.seed);
  if (result.alignment) data.run.alignmentColumns = static_cast<long>(result.alignment->alignmentColumns);
  return data;
}

GenePageView MakeGenePageView(const GeneResult& result, const RunResults& results,
                              const std::vector<LongInt>& graphWindowSizes, const StopSource* stop) {
  const RunParameters& p = result.settings;
  const ObservedStatistics& s = result.statistics;
  GenePageView view;
  view.geneName = result.observed.GeneName.empty() ? std::string("Halvorn run") : result.observed.GeneName;
  view.generator = "Halvorn " + std::string(HalvornVersion());
  std::string recombination;
  for (int r = 1; r <= p.NumRecomb; ++r) {
    recombination += (r > 1 ? ", " : "") + ShortestReal(p.RecombArray[static_cast<std::size_t>(r)]);
  }
  view.settings = {{"Input", result.input.path},
                   {"Input SHA-256", result.input.sha256},
                   {"Ingroup species", p.IngroupName},
                   {"Outgroup species", p.OutgroupName},
                   {"Ingroup sequences (n)", std::to_string(p.NumSequences)},
                   {"Sequence length (bp)", std::to_string(p.NumSites)},
                   {"Recombination parameters R", recombination},
                   {"Replicates per parameter", std::to_string(p.NumReps)},
                   {"Seed", std::to_string(result.seed)},
                   {"Random streams", StreamModeName(result.streams)}};
  if (result.alignment) {
    view.settings.emplace_back("Alignment columns", std::to_string(result.alignment->alignmentColumns));
    view.settings.emplace_back("Complete columns", std::to_string(result.alignment->completeColumns));
  }
  view.observed = {{"Variable sites", std::to_string(result.observed.NumVarSites)},
                   {"Polymorphisms", std::to_string(result.observed.NumPoly)},
                   {"Fixed differences", std::to_string(result.observed.NumFixed)},
                   {"Runs of like sites", std::to_string(s.NumRunsReal)},
                   {"Kolmogorov-Smirnov statistic", Real(s.KSReal)}};
  // The G fields are read only when G-tests were done; otherwise one entry gives the reason in
  // their place.
  if (s.GTestsDone()) {
    view.observed.emplace_back("Window sizes tested",
                               std::to_string(s.MinWindowSize) + " to " + std::to_string(s.MaxWindowSize));
    view.observed.emplace_back("Largest window G",
                               Real(s.MaxGReal) + " (window size " + std::to_string(s.MaxGWindowSize) + ")");
    view.observed.emplace_back("Largest average window G", Real(s.MaxAverageGReal) + " (window size " +
                                                               std::to_string(s.MaxAverageGWindowSize) + ")");
  } else {
    view.observed.emplace_back("Window G-tests", "none: too few sites of the rarer class");
  }
  // The table is written as text and split again rather than formatted anew, so rounding and NA
  // entries cannot drift from the table's own.
  const auto table = TsvRows(ResultsTableText(result));
  // These names must match the header that ResultsTableText writes; the titles follow them one for
  // one.
  view.results = Columns(table, {"recombination", "p_max_g", "p_runs", "p_ks", "p_avg_g"},
                         {"R", "max G \u2265", "runs \u2264", "K-S \u2265", "avg. G \u2265"});
  view.critical = Columns(table, {"recombination", "critical_g_5_percent", "critical_g_1_percent", "graph_parameter"},
                          {"R", "5% critical G", "1% critical G", "graph's parameter"});
  if (!s.GTestsDone()) view.notes.emplace_back("NA: these data allow no window G-test.");
  view.notes.emplace_back("The same numbers as the --table file of the run.");

  FigureFileOptions drawing;
  drawing.stop = stop;
  // 0 means that no size was found. With G-tests done and the largest G at window size 12, best
  // becomes 12; without them and with --graph sizes 20 and 40 it becomes 20, and the figure is
  // drawn only if there are at least 20 variable sites.
  SmallInt best = 0;
  if (s.GTestsDone() && s.MaxGWindowSize >= 1) {
    best = s.MaxGWindowSize;
  } else if (!graphWindowSizes.empty()) {
    best = static_cast<SmallInt>(graphWindowSizes.front());
  }
  if (best >= 1 && best <= result.observed.NumVarSites) {
    const SlidingWindowFigureData data = RunSlidingWindowFigureData(result, results, best);
    view.figures.push_back(
        {SlidingWindowFigureTitle(data), RenderSlidingWindowFigure(data, FigureFormat::kSvg, drawing), {}});
  }
  const NullFigureData null = RunNullFigureData(result, results);
  view.figures.push_back({NullFigureTitle(null), RenderNullFigure(null, FigureFormat::kSvg, drawing), {}});
  return view;
}

std::string RunHtmlPage(const GeneResult& result, const RunResults& results,
                        const std::vector<LongInt>& graphWindowSizes, const StopSource* stop) {
  const GenePageView view = MakeGenePageView(result, results, graphWindowSizes, stop);
  // Asked once more between the drawing and the assembly of the page text, so a stop that came
  // during the last figure is still heeded.
  ThrowIfStopRequested(stop);
  return GenePageHtml(view);
}

}  // namespace halvorn
