// The HTML page and the figure files of a `halvorn scan`: the options that
// ask for them, the paths planned before any gene runs, and the page's view
// made from the finished scan. Every number on the page is the --table
// file's field for it, so the page and the table agree to the character.
// The figures of a gene with a section are drawn from a second run of that
// gene from its seed: the run is deterministic, so these are the figures of
// the run the table reports, and the scan keeps no gene's details in memory.
// Every output is rendered before any is written, so a stop while the genes
// run again leaves the journal alone, and --resume writes them all.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_source.h"
#include "figure/figure_format.h"
#include "figure/genome_figures.h"
#include "html/html_report.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "scan/gene_analysis.h"
#include "scan/scan_record.h"
#include "significance/significance_run.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace halvorn {

struct ScanPageOptions {
  std::string html;        // --html PATH; "" for none
  std::string figuresDir;  // --figures-dir DIR; "" for none
  std::string figureTest = "max_g";
  std::string figureFormat = "svg";
  std::string figureQ = "0.05";
  // --figure-test, --figure-format and --figure-q, which shape only the page
  // and the figures: refused without --html or --figures-dir.
  std::vector<const CLI::Option*> figureOnly;
};

void DefineScanPageOptions(CLI::App& scan, ScanPageOptions& options);

// The checked options with their planned outputs. The figures of every gene
// are planned, since which genes get them is known only at the end.
struct ScanPagePlan {
  std::optional<PlannedOutput> html;
  std::vector<std::size_t> tests;  // the tests of the genome figures, by TestIndex
  double figureQ = 0.05;
  FigureFormat format = FigureFormat::kSvg;
  std::vector<PlannedOutput> genomeFigures;   // Manhattan, QQ, histogram
  std::vector<PlannedOutput> slidingFigures;  // per gene, in input order
  std::vector<PlannedOutput> nullFigures;
  bool Wanted() const { return html.has_value() || !genomeFigures.empty(); }
};

// Throws UsageError for a bad option or a folder that cannot be made.
// `plan` takes the page, `genePlan` (which may allow the files of a resumed
// scan) the figures.
ScanPagePlan PlanScanPage(const ScanPageOptions& options, const std::vector<std::string>& geneNames, OutputPlan& plan,
                          OutputPlan& figurePlan);

// The genome figure data of the scan, one per planned test.
std::vector<GenomeFigureData> ScanGenomePanels(const ScanRecord& record, const ScanPagePlan& plan);

// The genes that get a section and figures: q at most the threshold in any
// planned test, or every tested gene when there are few.
std::vector<std::size_t> ScanSectionGenes(const std::vector<GenomeFigureData>& panels, double q);

// How the genes with a section run again from their seeds, for their
// figures: `run` runs gene `index` (`observer` hears it and may stop it),
// each such gene once for the page and the figure files together, the genes
// spread over `threads` workers. A stop requested on `stop` ends the phase
// within a replicate.
struct ScanRerun {
  std::function<GeneRun(std::size_t index, RunObserver& observer)> run;
  int threads = 1;
  const StopSource* stop = nullptr;
};

// The page and the figure files the plan holds, rendered in memory (nothing
// is written): the page first, then the genome figures and each gene's.
// Throws InterruptStop when a stop is requested, or what a gene's run threw.
std::vector<RenderedOutput> RenderScanPageOutputs(const ScanRecord& record, const std::string& tableText,
                                                  const ScanPagePlan& plan, const ScanRerun& rerun);

}  // namespace halvorn
