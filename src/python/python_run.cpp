/*
 * Turns sites and option texts into the texts of a finished run. RunSites checks the options
 * first, then fills one GeneResult step by step: identity, observed sites, statistics, replicates,
 * graphs. The writers render from that same result, so each step depends on those before it.
 * Progress leaves through WorkProgress by way of the observer, and a stop request ends the run as
 * an exception rather than as partial output.
 */
#include "python/python_run.h"

#include <memory>
#include <random>
#include <sstream>
#include <utility>

#include "cli/host_environment.h"
#include "cli/run_options.h"
#include "cli/scripted_run.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/output_file.h"
#include "observed/input_reader.h"
#include "observed/observed_statistics.h"
#include "output/file_digest.h"
#include "python/temp_folder.h"
#include "records/result_json.h"
#include "records/results_table.h"
#include "report/run_driver.h"
#include "results/gene_result.h"
#include "significance/run_results.h"
#include "significance/significance_run.h"

namespace halvorn::python {
namespace {

// The run's events as WorkProgress.
class ProgressObserver final : public RunObserver {
 public:
  explicit ProgressObserver(WorkProgress& progress) : progress_(progress) {}

  void ParameterStarted(int r) override {
    // The count is cleared before the step moves on. ReportProgress loads the step first, so after
    // parameter 1 ends at 1000 it may see step 1 with 0, but not step 2 with the old 1000.
    progress_.done = 0;
    progress_.step = r;
  }
  void ReplicateDone(int r, LongInt k) override {
    progress_.step = r;
    progress_.done = k;
  }

 private:
  WorkProgress& progress_;
};

// The checked options, through the command line's own checks and messages.
RunOptions CheckRequest(const Sites& sites, const RunRequest& request) {
  RunOptionText text;
  // These two names only fill the option slots: RunSites takes its input from Sites::Text and
  // writes its report into a temporary folder.
  text.input = "sites";
  text.output = "report";
  text.sequences = std::to_string(sites.sequences);
  text.length = std::to_string(sites.length);
  text.recombination = request.recombination;
  text.replicates = request.replicates;
  text.seed = request.seed;
  text.threads = request.threads;
  text.nullModel = request.nullModel;
  text.divergenceTime = request.divergenceTime;
  // An empty text leaves the default that RunOptionText already holds.
  if (!request.streams.empty()) text.streams = request.streams;
  text.graphs = request.graphs;
  text.ingroupSpecies = request.ingroupSpecies;
  text.outgroupSpecies = request.outgroupSpecies;
  text.demography = request.demography;
  text.ingroupDeme = request.ingroupDeme;
  text.outgroupDeme = request.outgroupDeme;
  text.adaptive = request.adaptive;
  text.exceedances = request.exceedances;
  return CheckRunOptions(text);
}

// Where the sites came from, as the record names its input.
InputIdentity IdentityOf(const Sites& sites) {
  InputIdentity input;
  input.path = sites.source;
  input.absolutePath = sites.source;
  // Sites without a source file are identified by the digest of their own text. Otherwise the
  // digest is that of the source file, such as the alignment, and not of the sites derived from
  // it.
  if (sites.source.empty()) {
    std::istringstream text(sites.Text());
    input.sha256 = Sha256Hex(text, sites.name);
  } else {
    input.sha256 = FileSha256(sites.source);
  }
  return input;
}

}  // namespace

RunOutput RunSites(const Sites& sites, const RunRequest& request, StopSource& stop, WorkProgress& progress) {
  const RunOptions options = CheckRequest(sites, request);
  RunOutput output;
  GeneResult result;
  // The seed drawn here is also returned in the output, so a run without a given seed can be
  // repeated.
  result.seed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::random_device{}());
  result.streams = options.streams;
  result.nullModel = options.nullModel;
  result.settings = options.parameters;
  result.input = IdentityOf(sites);
  if (sites.counting) result.alignment = sites.counting;
  // The sites go through their text form and the input reader instead of being copied, so the
  // reader's warnings apply to them too.
  std::istringstream text(sites.Text());
  result.observed = ReadInputFile(text, sites.name, &output.warnings);
  const std::vector<std::string> positions = SitePositionWarnings(result.observed, result.settings.NumSites);
  output.warnings.insert(output.warnings.end(), positions.begin(), positions.end());
  // Strict looks at the warnings on the sites only; those of the model are added after the
  // simulation and cannot refuse the run.
  if (request.strict && !output.warnings.empty()) {
    throw UsageError("the sites of " + sites.name + ": " + output.warnings.front() +
                     " (strict refuses sites with warnings)");
  }
  result.statistics = ComputeObservedStatistics(result.observed);
  // Window sizes are resolved before the simulation, so a size refused here costs no replicates.
  const std::vector<LongInt> graphSizes = ResolveGraphWindows(options.graphWindowSizes, result, sites.name);

  // The replicates, as `halvorn run` draws them; its warnings are the record's.
  progress.total = result.settings.NumReps;
  // The total is stored before the observer can set a step, and ReportProgress skips step 0, so
  // the first report already has its total.
  ProgressObserver observer(progress);
  HostEnvironment host;
  host.stop = &stop;
  std::ostringstream modelWarnings;
  const std::unique_ptr<RunResults> inputs = SimulateRun(options, result, observer, modelWarnings, host);
  // A stop during the replicates comes back as a mark on the result. It must become an exception
  // here, before the writers see an unfinished run.
  if (result.stopped) throw InterruptStop(result.stopped->signalNumber);
  std::istringstream warningLines(modelWarnings.str());
  for (std::string line; std::getline(warningLines, line);) {
    if (!line.empty()) output.warnings.push_back(line);
  }

  // The report's sections, the console's lines, the table and the record.
  const TempFolder folder;
  OutputFile report;
  report.Name(folder.Path("report.txt"), false);
  std::istringstream noAnswers;
  std::ostringstream summaryText;
  Console summary(noAnswers, summaryText, false);
  WriteObservedSection(result, report);
  LoadGraphInputs(result, *inputs);
  WriteRunSection(result, summary, report);
  for (const LongInt w : graphSizes) {
    ThrowIfStopRequested(&stop);
    // The new graph is the last entry of `result.graphs`, hence the index size() - 1 below.
    AddGraph(result, static_cast<SmallInt>(w), *inputs);
    WriteGraphSection(result, result.graphs.size() - 1, *inputs, summary, report);
  }
  // The report is closed and the summary flushed before either is read back, so no buffered text
  // is missing from the output.
  report.Close();
  summary.Flush();
  output.seed = result.seed;
  output.report = ReadWholeFile(folder.Path("report.txt"));
  output.summary = summaryText.str();
  // The table and the record are rendered after the graph loop, when the result holds its graphs.
  output.table = ResultsTableText(result);
  output.json = ResultJsonText(ResultDocument{result, "", std::nullopt, {}}, &stop);
  return output;
}

}  // namespace halvorn::python
