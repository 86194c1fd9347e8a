/*
 * Turns a finished scan into an HTML page and figure files held in memory. PlanScanPage checks the
 * options and fixes the output paths; RenderScanPageOutputs later builds the genome panels, picks
 * from them the genes that get a section, runs those genes again on several threads, and gives the
 * same figure data to the page and to the files. Genes are known by their index in the scan
 * record, so the planned paths, the table rows and the significance arrays must all keep that
 * order. A stop or a failed rerun leaves by an exception, before any output is returned.
 */
#include "cli/scan_html.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/run_html.h"
#include "common/answer_reader.h"
#include "common/errors.h"
#include "common/version.h"
#include "figure/figure_data.h"
#include "figure/figure_files.h"
#include "figure/null_distribution_figure.h"
#include "figure/sliding_window_figure.h"
#include "output/output_writer.h"
#include "records/number_text.h"
#include "records/scan_table.h"
#include "records/tsv_text.h"
#include "results/gene_result.h"
#include "significance/run_settings.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

namespace fs = std::filesystem;

// Titles for readers, indexed like TestName, which gives the names used in table columns and
// options; the two orders must agree.
constexpr const char* kTestTitles[kTestCount] = {"max G", "runs", "K-S", "avg. G"};

// Makes a gene name usable as a single path component: "chr1/abc" becomes "chr1_abc", and "." and
// "..", which name folders, get a leading underscore. Different genes can end up with the same
// result, so the caller has to check for clashes.
std::string FileNameOf(const std::string& gene) {
  std::string name = gene;
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  if (name == "." || name == "..") name = "_" + name;
  return name;
}

std::string Extension(FigureFormat format) {
  switch (format) {
    case FigureFormat::kPng:
      return ".png";
    case FigureFormat::kPdf:
      return ".pdf";
    case FigureFormat::kSvg:
      break;
  }
  // SVG breaks out of the switch to reach this line, so every path returns a value while the
  // switch, having no default, still lets a compiler warn about a format added later.
  return ".svg";
}

// Gives header.size() when the name is absent, so a caller must compare the result with the row's
// size before indexing.
std::size_t ColumnOf(const std::vector<std::string>& header, const std::string& name) {
  return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

// `window` stays empty when the run has no usable max G window; FiguresOf fills `null` for each
// run that finished with a result.
struct GeneFigures {
  std::optional<SlidingWindowFigureData> window;
  NullFigureData null;
};

// The figures of each gene with a section, by gene index; none for a gene
// whose run gives no figures.
using FigureGenes = std::map<std::size_t, std::optional<GeneFigures>>;

// A rerun's observer: it stops the run when a stop is requested or another
// worker failed.
class RerunObserver final : public RunObserver {
 public:
  // Keeps a reference to the workers' shared flag, so it must not outlive that flag. With a null
  // `stop`, only a failure ends the run.
  RerunObserver(const StopSource* stop, const std::atomic<bool>& failed) : stop_(stop), failed_(failed) {}
  bool StopRequested() override { return failed_.load() || (stop_ != nullptr && stop_->Requested()); }

 private:
  const StopSource* stop_;
  const std::atomic<bool>& failed_;
};

// The figures `halvorn run --alignment` draws for the gene with the scan's
// seed: the run's result made as the command makes it, so the critical value
// the window figure's bounds and significant windows need comes from the
// same histograms as the null figure's. None when the run gives no figures
// or was stopped.
std::optional<GeneFigures> FiguresOf(const GeneOutcome& gene, const ScanRerun& rerun, RunObserver& observer) {
  GeneRun run = rerun.run(gene.index, observer);
  // An observer that stops the run leaves it unfinished. That is no error here: RunFigureGenes
  // throws for the stop once the workers are joined.
  if (!run.finished || !run.result) return std::nullopt;
  GeneResult& result = *run.result;
  result.alignment = AlignmentCounts{};
  // The four column classes of the finished gene add up to the alignment's length: 900 complete,
  // 60 with gaps, 30 missing and 10 other give 1000.
  result.alignment->alignmentColumns = gene.completeColumns + gene.gapColumns + gene.missingColumns + gene.otherColumns;
  // Kept on the heap, so that its size does not weigh on a worker thread's stack. LoadGraphInputs
  // has to fill it before either figure reads it.
  const auto histograms = std::make_unique<RunResults>();
  RunResults& inputs = *histograms;
  LoadGraphInputs(result, inputs);
  GeneFigures figures;
  const ObservedStatistics& s = result.statistics;
  // The window must fit the variable sites: with 20 of them, a size of 0 or 21 gives the gene its
  // null figure alone.
  if (s.GTestsDone() && s.MaxGWindowSize >= 1 && s.MaxGWindowSize <= result.observed.NumVarSites) {
    figures.window = RunSlidingWindowFigureData(result, inputs, s.MaxGWindowSize);
  }
  figures.null = RunNullFigureData(result, inputs);
  return figures;
}

// Runs each of `genes` once, the genes taken in turn by up to
// rerun.threads workers (the calling thread among them). Each gene's figures
// depend on its seed alone, never on the worker. The first failure stops
// the other workers and is thrown once all are joined.
FigureGenes RunFigureGenes(const ScanRecord& record, const std::vector<std::size_t>& genes, const ScanRerun& rerun) {
  // Sized before any thread starts. Each worker writes only the slots whose index it drew, so the
  // slots need no lock.
  std::vector<std::optional<GeneFigures>> figures(genes.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    RerunObserver observer(rerun.stop, failed);
    // The atomic increment hands each index to exactly one worker. The stop is checked after the
    // draw, so a drawn gene may be left undone; its empty slot never reaches the caller, because a
    // failure or a stop makes this function throw below.
    for (std::size_t i = next++; i < genes.size() && !observer.StopRequested(); i = next++) {
      try {
        figures[i] = FiguresOf(record.genes[genes[i]], rerun, observer);
      } catch (...) {
        // An exception that escaped a thread's function would terminate the program, so it is
        // stored instead. The first one is kept and later ones are dropped; the flag then ends the
        // other workers' runs through their observers.
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> workers;
  // The calling thread counts as one worker: 3 genes and 8 threads give 3, so the loop starts two.
  // A thread count of zero or less is taken as one.
  const std::size_t wanted = std::min(genes.size(), static_cast<std::size_t>(std::max(rerun.threads, 1)));
  for (std::size_t w = 1; w < wanted; ++w) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // a system at its limit of threads: the workers started do the genes
    }
  }
  work();
  // The workers use this function's locals by reference, so they must be joined before anything
  // can throw. After the join, `failure` can be read without the lock.
  for (std::thread& worker : workers) worker.join();
  // A failure is thrown ahead of a stop, so when both happened the caller sees the gene's error.
  if (failure) std::rethrow_exception(failure);
  ThrowIfStopRequested(rerun.stop);
  FigureGenes byGene;
  for (std::size_t i = 0; i < genes.size(); ++i) byGene.emplace(genes[i], std::move(figures[i]));
  return byGene;
}

}  // namespace

// Checks every option value before it plans a path, so that a bad value is reported before the
// figures folder is made. `geneNames` must be in the order of the scan record's genes.
ScanPagePlan PlanScanPage(const ScanPageOptions& options, const std::vector<std::string>& geneNames, OutputPlan& plan,
                          OutputPlan& figurePlan) {
  ScanPagePlan page;
  if (options.html.empty() && options.figuresDir.empty()) {
    // Judged by whether the option was given, not by its value: typing out the default, such as
    // --figure-q 0.05, is refused too.
    for (const CLI::Option* option : options.figureOnly) {
      if (option->count() > 0) {
        throw UsageError(option->get_name() +
                         " shapes only the page and the figures, and none is asked for; give --html PATH or "
                         "--figures-dir DIR with it, or leave it out");
      }
    }
  }
  if (options.figureTest == "all") {
    for (std::size_t t = 0; t < kTestCount; ++t) page.tests.push_back(t);
  } else {
    for (std::size_t t = 0; t < kTestCount; ++t) {
      if (options.figureTest == TestName(t)) page.tests.push_back(t);
    }
    if (page.tests.empty()) throw BadValue("--figure-test", options.figureTest, "one of max_g, runs, ks, avg_g, all");
  }
  const auto q = ParseRealNumber(options.figureQ);
  // The negated comparisons also refuse NaN, for which both comparisons are false; 0 and 1
  // themselves pass.
  if (!q || !(*q >= 0.0) || !(*q <= 1.0)) throw BadValue("--figure-q", options.figureQ, "a q-value from 0 to 1");
  page.figureQ = *q;
  // The format is read as the extension of a made-up path, which leaves the list of known formats
  // to FigureFormatFromPath.
  const FigureFormatChoice format = FigureFormatFromPath("figure." + options.figureFormat);
  if (!format.format) throw BadValue("--figure-format", options.figureFormat, "one of svg, png, pdf");
  page.format = *format.format;
  if (!options.html.empty()) page.html = plan.Add("--html", options.html);
  if (!options.figuresDir.empty()) {
    std::error_code error;
    // The folder is looked for first because create_directories returns false for one that already
    // exists, which would read as a failure.
    if (!fs::is_directory(options.figuresDir, error) && !fs::create_directories(options.figuresDir, error)) {
      throw BadValue("--figures-dir", options.figuresDir, "a folder that exists or can be made");
    }
    const std::string ext = Extension(page.format);
    const fs::path dir(options.figuresDir);
    // RenderScanPageOutputs pairs these paths with its figure kinds by position, so both lists
    // must change together.
    for (const char* kind : {"genome_manhattan", "genome_qq", "genome_histogram"}) {
      page.genomeFigures.push_back(figurePlan.Add("--figures-dir", (dir / (kind + ext)).string()));
    }
    std::set<std::string> names;
    for (const std::string& gene : geneNames) {
      const std::string name = FileNameOf(gene);
      // Compared after FileNameOf, so "a/b" and "a_b" clash here although the gene names differ;
      // otherwise both would claim the same paths.
      if (!names.insert(name).second) {
        throw UsageError("--figures-dir: two genes would share the figures " + name + ".*; give the genes other names");
      }
      std::string window = name;
      window.append(".window").append(ext);
      std::string null = name;
      null.append(".null").append(ext);
      // One entry goes to each list for every gene, wanted later or not, so gene g's paths sit at
      // index g.
      page.slidingFigures.push_back(figurePlan.Add("--figures-dir", (dir / window).string()));
      page.nullFigures.push_back(figurePlan.Add("--figures-dir", (dir / null).string()));
    }
  }
  return page;
}

// Every gene goes into every panel, also one without a locus or P-values, so a gene's position in
// a panel is its index in the record. ScanSectionGenes depends on that.
std::vector<GenomeFigureData> ScanGenomePanels(const ScanRecord& record, const ScanPagePlan& plan) {
  std::vector<GenomeFigureData> panels;
  const auto replicates = static_cast<double>(record.settings.replicates);
  for (const std::size_t t : plan.tests) {
    GenomeFigureData data;
    data.studyName = "Genome scan";
    data.testName = kTestTitles[t];
    data.qThreshold = plan.figureQ;
    // The smallest P-value the replicates can give when the observed value counts as one more
    // draw: 999 replicates give 0.001.
    data.minimumP = 1.0 / (replicates + 1.0);
    for (std::size_t g = 0; g < record.genes.size(); ++g) {
      GenomeGene gene;
      gene.name = record.genes[g].gene;
      if (const std::optional<GeneLocus>& locus = record.genes[g].locus) {
        gene.chromosome = locus->chromosome;
        gene.start = static_cast<double>(locus->start);
        gene.end = static_cast<double>(locus->end);
      }
      if (g < record.significance.p.size()) {
        gene.pValue = record.significance.p[g][t];
        gene.qValue = record.significance.q[g][t];
      }
      data.genes.push_back(std::move(gene));
    }
    panels.push_back(std::move(data));
  }
  return panels;
}

// The set merges the tests: a gene picked by two panels appears once, and the result ascends by
// gene index.
std::vector<std::size_t> ScanSectionGenes(const std::vector<GenomeFigureData>& panels, double q) {
  std::set<std::size_t> genes;
  for (const GenomeFigureData& data : panels) {
    for (const std::size_t g : GenesWithSections(data, q)) genes.insert(g);
  }
  return {genes.begin(), genes.end()};
}

namespace {

// A gene's smallest q over the tests; a gene without one sorts last.
double SmallestQ(const std::array<std::optional<double>, kTestCount>& q) {
  // Starting from infinity puts a gene without any q after all others; q-values 0.2, none, 0.03
  // and 0.5 give 0.03.
  double smallest = std::numeric_limits<double>::infinity();
  for (const std::optional<double>& value : q) {
    if (value) smallest = std::min(smallest, *value);
  }
  return smallest;
}

// Each input file once: a VCF scan's variant calls, genes and mask, or
// each alignment file however many genes it gave.
HtmlFields PageInputs(const ScanRecord& record) {
  HtmlFields inputs;
  if (record.vcf) {
    inputs.emplace_back(record.vcf->vcf, record.vcf->vcfSha256);
    inputs.emplace_back(record.vcf->genes, record.vcf->genesSha256);
    if (!record.vcf->mask.empty()) inputs.emplace_back(record.vcf->mask, record.vcf->maskSha256);
    return inputs;
  }
  std::set<std::string> listed;
  for (const ScanInput& input : record.inputs) {
    // Genes read from the same file share its source, and only the first of them lists it.
    if (!listed.insert(input.entry.source).second) continue;
    inputs.emplace_back(input.entry.source, input.sha256.empty() ? "unreadable" : input.sha256);
  }
  if (record.placeFile) inputs.emplace_back(record.placeFile->path, record.placeFile->sha256);
  return inputs;
}

// `tableText` must hold a header row and then one row per gene in record order, since gene g is
// read from row g + 1.
ScanPageView MakeScanPageView(const ScanRecord& record, const std::string& tableText, const ScanPagePlan& plan,
                              const std::vector<GenomeFigureData>& genome, const FigureGenes& figureGenes) {
  ScanPageView view;
  view.title = "Genome scan";
  view.generator = "Halvorn " + std::string(HalvornVersion());
  std::string recombination;
  if (record.settings.recombinationPerSite) {
    recombination = ShortestReal(*record.settings.recombinationPerSite) + " per site";
  } else {
    for (const double r : record.settings.recombination) {
      recombination += (recombination.empty() ? "" : ", ") + ShortestReal(r);
    }
  }
  std::string command;
  for (const std::string& word : record.commandLine) command += (command.empty() ? "" : " ") + word;
  view.settings = {
      {"Version", std::string(HalvornVersion())},
      {"Command", command},
      {"Seed", std::to_string(record.settings.seed)},
      {"Null model", NullModelName(record.settings.model)},
      {"Divergence estimate", record.divergenceEstimate ? ShortestReal(*record.divergenceEstimate) : "not estimated"},
      {"Divergence time used", record.settings.divergenceTime ? ShortestReal(*record.settings.divergenceTime) : "none"},
      {"Recombination parameters R", recombination},
      {"Replicates per gene and parameter", std::to_string(record.settings.replicates)},
      {"Outgroup", record.rules.outgroup.empty()
                       ? (record.rules.outgroupAll ? "every name containing " : "first name containing ") +
                             record.rules.outgroupMatch
                       : record.rules.outgroup}};
  view.inputs = PageInputs(record);
  std::size_t tested = 0;
  for (const GeneOutcome& gene : record.genes) tested += gene.Tested() ? 1 : 0;
  view.summary = {{"Genes", std::to_string(record.genes.size())},
                  {"Genes tested", std::to_string(tested)},
                  {"Genes skipped", std::to_string(record.genes.size() - tested)}};

  // The genes, most significant first: by their smallest q over the tests.
  const ScanSignificance& significance = record.significance;
  std::vector<std::size_t> order(record.genes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so genes with equal q, and those without any, stay in input order.
  std::stable_sort(order.begin(), order.end(), [&significance](std::size_t a, std::size_t b) {
    return SmallestQ(significance.q[a]) < SmallestQ(significance.q[b]);
  });

  // The answer: the genes with q at most the page's threshold in any test.
  const std::string threshold = ShortestReal(plan.figureQ);
  view.significant.header = {"gene", "tests with q \u2264 " + threshold};
  for (const std::size_t g : order) {
    std::string tests;
    for (std::size_t t = 0; t < kTestCount; ++t) {
      const std::optional<double>& q = significance.q[g][t];
      // The exact q is compared and only the text is rounded. Every test counts here, planned for
      // the figures or not, so a gene can be named in the answer and still have no section.
      if (!q || *q > plan.figureQ) continue;
      tests += (tests.empty() ? "" : ", ") + std::string(kTestTitles[t]) + " (q = " + RoundedForReading(*q) + ")";
    }
    if (!tests.empty()) view.significant.rows.push_back({record.genes[g].gene, tests});
  }
  const std::size_t named = view.significant.rows.size();
  view.answer = named == 0
                    ? "No gene of the " + std::to_string(tested) + " tested has q \u2264 " + threshold + " in any test."
                    : std::to_string(named) + " of " + std::to_string(tested) + " tested genes " +
                          (named == 1 ? "has" : "have") + " q \u2264 " + threshold +
                          " in at least one test (Benjamini-Hochberg q-values, each test over the genes).";

  // The gene table: q first, so that the answer needs no sideways scrolling,
  // P- and q-values to three significant digits (the table file has them exact).
  const auto table = TsvRows(tableText);
  const std::vector<std::string>& header = table.front();
  std::vector<std::string> shown = {"gene"};
  for (const char* what : {"q_", "p_"}) {
    for (std::size_t t = 0; t < kTestCount; ++t) shown.push_back(what + std::string(TestName(t)));
  }
  for (const char* name : {"polymorphisms", "fixed_differences", "skipped"}) shown.emplace_back(name);
  const auto field = [&](std::size_t g, const std::string& name) {
    const std::size_t column = ColumnOf(header, name);
    // An absent column gives the header's size, which lies past the end of a row no longer than
    // the header, so the cell comes out empty.
    return column < table[g + 1].size() ? table[g + 1][column] : std::string();
  };
  const auto value = [](const std::optional<double>& number) {
    return number ? RoundedForReading(*number) : std::string("NA");
  };
  view.genes.header = shown;
  for (const std::size_t g : order) {
    std::vector<std::string> row = {field(g, "gene")};
    for (std::size_t t = 0; t < kTestCount; ++t) row.push_back(value(significance.q[g][t]));
    for (std::size_t t = 0; t < kTestCount; ++t) row.push_back(value(significance.p[g][t]));
    // With four tests the row holds nine cells by now, so this goes on at "polymorphisms". The
    // pushes above must follow the order of `shown`.
    for (std::size_t c = row.size(); c < shown.size(); ++c) row.push_back(field(g, shown[c]));
    view.genes.rows.push_back(std::move(row));
  }
  view.nameColumn = 0;
  // The q columns follow the gene name in test order, so test index 2 is column 3. front() needs a
  // planned test, which PlanScanPage guarantees; with "all" it is the first.
  view.qColumn = 1 + plan.tests.front();
  view.genome = genome;

  for (const std::size_t g : order) {
    const auto figures = figureGenes.find(g);
    if (figures == figureGenes.end()) continue;
    const GeneOutcome& gene = record.genes[g];
    ScanGeneSection section;
    section.gene = gene.gene;
    section.facts.emplace_back("seed", std::to_string(gene.seed));
    for (std::size_t t = 0; t < kTestCount; ++t) {
      section.facts.emplace_back("q_" + std::string(TestName(t)), value(significance.q[g][t]));
      section.facts.emplace_back("p_" + std::string(TestName(t)), value(significance.p[g][t]));
    }
    // A gene whose rerun gave no figures keeps its section with the facts alone. Figures on the
    // page are SVG whatever --figure-format says.
    if (const std::optional<GeneFigures>& drawn = figures->second) {
      if (drawn->window) {
        section.figures.push_back({SlidingWindowFigureTitle(*drawn->window),
                                   RenderSlidingWindowFigure(*drawn->window, FigureFormat::kSvg),
                                   {}});
      }
      section.figures.push_back({NullFigureTitle(drawn->null), RenderNullFigure(drawn->null, FigureFormat::kSvg), {}});
    }
    view.sections.push_back(std::move(section));
  }
  return view;
}

}  // namespace

std::vector<RenderedOutput> RenderScanPageOutputs(const ScanRecord& record, const std::string& tableText,
                                                  const ScanPagePlan& plan, const ScanRerun& rerun) {
  const std::vector<GenomeFigureData> panels = ScanGenomePanels(record, plan);
  // The genes run once here, and both the page and the files draw from this result.
  const FigureGenes figureGenes = RunFigureGenes(record, ScanSectionGenes(panels, plan.figureQ), rerun);
  std::vector<RenderedOutput> outputs;
  if (plan.html) {
    outputs.push_back({*plan.html, ScanPageHtml(MakeScanPageView(record, tableText, plan, panels, figureGenes))});
  }
  // Without a figures folder the per-gene path lists are empty as well, so the loops below must
  // not index them.
  if (plan.genomeFigures.empty()) return outputs;
  const GenomeFigureKind kinds[] = {GenomeFigureKind::kManhattan, GenomeFigureKind::kQq, GenomeFigureKind::kHistogram};
  for (std::size_t k = 0; k < plan.genomeFigures.size(); ++k) {
    outputs.push_back({plan.genomeFigures[k], RenderGenomeFigure(kinds[k], panels, plan.format)});
  }
  for (const auto& [g, figures] : figureGenes) {
    // The paths planned for such a gene, or for one without a section, simply get no output.
    if (!figures) continue;
    if (figures->window) {
      outputs.push_back({plan.slidingFigures[g], RenderSlidingWindowFigure(*figures->window, plan.format)});
    }
    outputs.push_back({plan.nullFigures[g], RenderNullFigure(figures->null, plan.format)});
  }
  return outputs;
}

}  // namespace halvorn
