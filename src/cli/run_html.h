// The figures and the HTML page of one `halvorn run`, made from its result:
// the figure data with what only the command line knows (the gene's
// P-values, an alignment's columns) and the page's view, whose numbers are
// the --table file's fields, so the page and the table agree.
#pragma once

#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "common/stop_source.h"
#include "figure/figure_data.h"
#include "html/html_report.h"
#include "results/gene_result.h"
#include "significance/run_results.h"

namespace halvorn {

// The sliding-window figure of size w (1..NumVarSites) and the null
// distributions of the run.
SlidingWindowFigureData RunSlidingWindowFigureData(const GeneResult& result, const RunResults& results, SmallInt w);
NullFigureData RunNullFigureData(const GeneResult& result, const RunResults& results);

// The page's view: the sliding-window figure of the window size that gave the
// largest G (or, without a G-test, of the first --graph size, if any) and the
// null distributions.
// Given a stop source, it is asked before each figure is drawn: a requested
// stop throws InterruptStop.
GenePageView MakeGenePageView(const GeneResult& result, const RunResults& results,
                              const std::vector<LongInt>& graphWindowSizes, const StopSource* stop = nullptr);

std::string RunHtmlPage(const GeneResult& result, const RunResults& results,
                        const std::vector<LongInt>& graphWindowSizes, const StopSource* stop = nullptr);

}  // namespace halvorn
