#include "cli/scripted_run.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "alignment/alignment_sites.h"
#include "alignment/site_classification.h"
#include "cli/demography_option.h"
#include "cli/run_html.h"
#include "cli/run_input.h"
#include "cli/terminal_progress.h"
#include "common/answer_ranges.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/numeric_types.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/regular_file.h"
#include "common/run_parameters.h"
#include "common/shard.h"
#include "common/stop_source.h"
#include "common/version.h"
#include "figure/figure_data.h"
#include "figure/figure_files.h"
#include "figure/figure_format.h"
#include "observed/alignment_counts.h"
#include "observed/input_reader.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "records/number_text.h"
#include "records/result_json.h"
#include "records/results_table.h"
#include "report/run_driver.h"
#include "results/gene_result.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/divergence_time.h"
#include "sim/null_model.h"
#include "sim/replicate_simulator.h"
#include "sim/simulation_engines.h"
#include "sim/size_history.h"

namespace halvorn {
namespace {

// 9999-12-31T23:59:59Z, the last time ISO 8601 writes in four-digit years.
constexpr std::int64_t kLatestProvenanceSeconds = 253402300799;

// The sites of an alignment, as the sites file `halvorn sites` would write
// them reads back, so the report is the one that file gives. The run's sample
// size and length default to the ingroup count and the complete columns.
AlignmentCounts ReadAlignmentSites(const AlignmentSource& source, int fd, RunParameters& p, ObservedData& observed) {
  AlignmentSites sites;
  try {
    sites = MakeAlignmentSites(source, fd);
  } catch (const RefusedInput& refusal) {
    throw UsageError(refusal.what());
  }
  observed = ObservedSites(sites.geneName, sites.classification.sites);
  const SiteClassification& c = sites.classification;
  if (p.NumSequences == 0) {
    const auto ingroup = static_cast<std::int32_t>(c.ingroupNames.size());
    if (ingroup < kMinSequences || ingroup > kMaxSequences) {
      throw UsageError("the alignment's ingroup has " + std::to_string(ingroup) + " sequences; --sequences takes " +
                       std::to_string(kMinSequences) + " to " + std::to_string(kMaxSequences));
    }
    p.NumSequences = static_cast<SmallInt>(ingroup);
  }
  if (p.NumSites == 0) {
    if (c.completeColumns < kMinSites || c.completeColumns > kMaxSites) {
      throw UsageError("the alignment has " + std::to_string(c.completeColumns) +
                       " complete columns, and --length takes " + std::to_string(kMinSites) + " to " +
                       std::to_string(kMaxSites) + "; give --length L");
    }
    p.NumSites = c.completeColumns;
  }
  return c;  // the counts, without the sites
}

// The warnings on a sites file, on standard error; under --strict the first
// one refuses the run instead.
void ReportInputWarnings(const RunOptions& options, const std::vector<std::string>& warnings, std::ostream& err) {
  if (warnings.empty()) return;
  if (options.strict) {
    throw UsageError("the input file " + options.inputPath + ": " + warnings.front() +
                     " (--strict refuses a file with warnings)");
  }
  for (const std::string& warning : warnings) {
    err << "halvorn run: warning: the input file " << options.inputPath << ": " << warning << ".\n";
  }
  err.flush();
}

}  // namespace

std::int64_t ProvenanceSeconds(const HostEnvironment& host) {
  if (!host.sourceDateEpoch) return host.clockSeconds;
  const std::string& text = *host.sourceDateEpoch;
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
      seconds > kLatestProvenanceSeconds) {
    throw UsageError("the environment variable SOURCE_DATE_EPOCH is \"" + text +
                     "\"; it must be whole seconds since 1970-01-01 00:00 UTC (digits only), or unset");
  }
  return seconds;
}

namespace {

// Drops the section under way and closes the report with the sections
// finished; says what the report holds.
std::string CloseAfterStop(OutputFile& report) {
  const auto closing = report.CloseAfterStop();
  return (closing ? *closing + "\n" : std::string()) + report.StateAfterStop();
}

// `kept` says what else the stop left behind, if anything.
int ReportInterrupt(int signalNumber, OutputFile& report, std::ostream& out, std::ostream& err,
                    const std::string& kept = "") {
  out.flush();
  err << "\nHalvorn stopped: interrupted (" << StopSignalName(signalNumber) << ")\n" << CloseAfterStop(report) << '\n';
  if (!kept.empty()) err << kept << '\n';
  err.flush();
  return InterruptedExitStatus(signalNumber);
}

// The figures of the run, drawn after the report is complete; a stop is
// heard before each figure.
void WriteFigures(const RunOptions& options, const std::vector<LongInt>& graphWindowSizes, const GeneResult& result,
                  const RunResults& results, const StopSource* stop) {
  FigureFileOptions files;
  files.replace = options.force;
  files.stop = stop;
  try {
    if (!options.figurePath.empty()) {
      std::vector<SlidingWindowFigureData> figures;
      figures.reserve(graphWindowSizes.size());
      for (const LongInt w : graphWindowSizes) {
        ThrowIfStopRequested(stop);
        figures.push_back(RunSlidingWindowFigureData(result, results, static_cast<SmallInt>(w)));
      }
      WriteSlidingWindowFigures(options.figurePath, figures, files);
    }
    if (!options.nullFigurePath.empty()) {
      WriteNullFigure(options.nullFigurePath, RunNullFigureData(result, results), files);
    }
  } catch (const FigureWriteError& failure) {
    throw FailureStop(failure.what());
  }
}

// The rendering step after the report's observed section: the run section,
// the graphs, the figures, the page and the console summary.
void RenderRun(const RunOptions& options, const std::vector<LongInt>& graphWindowSizes, GeneResult& result,
               RunResults& inputs, Console& summary, const HostEnvironment& host, OutputFile& report);

// The console's first line: the version, seed, stream mode and input.
std::string SummaryHeading(const GeneResult& result) {
  return "Halvorn " + std::string(HalvornVersion()) + ", seed " + std::to_string(result.seed) +
         (result.streams == StreamMode::kIndependent ? " (independent streams)" : "") + ", input " + result.input.path +
         " (SHA-256 " + result.input.sha256 + ")";
}

// The shard's record: its counts and histograms, with the windows of every
// --graph recorded so that the merge draws the same graphs.
void WriteShardRecord(const RunOptions& options, const std::vector<LongInt>& graphWindowSizes,
                      const PlannedOutput& output, GeneResult result, RunResults& inputs,
                      const std::optional<Provenance>& provenance) {
  LoadGraphInputs(result, inputs);
  for (const LongInt w : graphWindowSizes) AddGraph(result, static_cast<SmallInt>(w), inputs);
  ResultDocument document{std::move(result), "", provenance, options.shard};
  WriteCompleteFile(output, ResultJsonText(document));
}

// After a stop that left some parameters finished (result.stopped): the
// table and JSON record get those parameters' results, marked as a stopped
// run, and the stop is reported. The records are written although a stop
// was requested (it was heard already); a record that cannot be written is
// named in the stop's report.
int KeepStoppedRun(const GeneResult& result, const std::string& reportPath,
                   const std::optional<PlannedOutput>& tableOutput, const std::optional<PlannedOutput>& jsonOutput,
                   const std::optional<Provenance>& provenance, OutputFile& report, std::ostream& out,
                   std::ostream& err) {
  const int signal = result.stopped->signalNumber;
  const std::string where = "The run stopped after recombination parameter " +
                            std::to_string(result.parameters.size()) + " of " +
                            std::to_string(result.settings.NumRecomb) + ": ";
  std::vector<std::string> holders = {"the report"};
  std::string failure;
  try {
    if (tableOutput) {
      WriteCompleteFile(*tableOutput, ResultsTableText(result));
      holders.push_back("the table " + tableOutput->path);
    }
    if (jsonOutput) {
      WriteCompleteFile(*jsonOutput, ResultJsonText(ResultDocument{result, reportPath, provenance, {}}));
      holders.push_back("the JSON record " + jsonOutput->path);
    }
  } catch (const FailureStop& stop) {
    failure = std::string("\n") + stop.what();
  }
  std::string names;
  for (std::size_t i = 0; i < holders.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ") + holders[i];
  }
  const std::string kept =
      where + names + (holders.size() == 1 ? " holds" : " hold") + " the finished parameters' results." + failure;
  return ReportInterrupt(signal, report, out, err, kept);
}

}  // namespace

std::vector<LongInt> ResolveGraphWindows(const std::vector<LongInt>& sizes, const GeneResult& result,
                                         const std::string& inputName) {
  std::vector<LongInt> resolved = sizes;
  for (LongInt& w : resolved) {
    if (w == kBestGraphWindow) {
      if (!result.statistics.GTestsDone()) {
        throw BadValue("--graph", "best",
                       "a window size in numbers: no G-test can be done on the data of " + inputName +
                           ", so no window size has the largest G");
      }
      w = result.statistics.MaxGWindowSize;
    }
    if (w > result.observed.NumVarSites) {
      throw BadValue("--graph", std::to_string(w),
                     "a window size from 1 to the number of variable sites (" +
                         std::to_string(result.observed.NumVarSites) + " in " + inputName + ")");
    }
  }
  return resolved;
}

int ExecuteRun(const RunOptions& options, const std::vector<std::string>& commandLine, std::ostream& out,
               std::ostream& err, const HostEnvironment& host) {
  // Everything that can be refused is refused before any file is created.
  const std::int64_t clockSeconds = ProvenanceSeconds(host);
  const std::string inputOption = options.alignment ? "--alignment" : "--input";
  const std::string inputKind = options.alignment ? "an alignment" : "a sites file";
  const RegularFile input = OpenRunInput(options.inputPath, inputOption, inputKind);

  GeneResult result;
  result.seed = options.seed ? *options.seed : host.entropySeed();
  result.streams = options.streams;
  result.nullModel = options.nullModel;
  result.settings = options.parameters;
  result.input.path = options.inputPath;
  std::error_code ignored;
  result.input.absolutePath = std::filesystem::absolute(options.inputPath, ignored).string();
  // Hashed and read through the one descriptor: the digest is that of the bytes analysed.
  result.input.sha256 = Sha256OfFile(input, options.inputPath);
  std::vector<std::string> warnings;
  if (options.alignment) {
    if (!input.Rewind()) throw FailureStop("Cannot read " + options.inputPath);
    AlignmentSource source = *options.alignment;
    source.stop = host.stop;
    result.alignment = ReadAlignmentSites(source, input.Descriptor(), result.settings, result.observed);
  } else {
    RefuseAlignmentAsSitesFile(input, options.inputPath);
    DescriptorStreamBuffer buffer(input);
    std::istream text(&buffer);
    result.observed = ReadInputFile(text, options.inputPath, &warnings);
  }
  const std::vector<std::string> positions = SitePositionWarnings(result.observed, result.settings.NumSites);
  warnings.insert(warnings.end(), positions.begin(), positions.end());
  ReportInputWarnings(options, warnings, err);
  result.statistics = ComputeObservedStatistics(result.observed);
  const std::vector<LongInt> graphWindowSizes =
      ResolveGraphWindows(options.graphWindowSizes, result, options.inputPath);

  // Every output is planned, and refused, before any work starts; the
  // figures' names wait for --graph best to have its size.
  OutputPlan plan(options.force);
  plan.AddInput(inputOption, options.inputPath);
  std::optional<PlannedOutput> reportOutput, tableOutput, jsonOutput;
  if (!options.shard) reportOutput = plan.Add("--output", options.outputPath);
  if (!options.tablePath.empty()) tableOutput = plan.Add("--table", options.tablePath);
  if (!options.jsonPath.empty()) jsonOutput = plan.Add("--json", options.jsonPath);
  if (!options.figurePath.empty()) {
    std::vector<int> sizes(graphWindowSizes.begin(), graphWindowSizes.end());
    for (const std::string& path : SlidingWindowFigurePaths(options.figurePath, sizes)) plan.Add("--figure", path);
  }
  if (!options.nullFigurePath.empty()) plan.Add("--null-figure", options.nullFigurePath);
  if (!options.htmlPath.empty()) plan.Add("--html", options.htmlPath);

  // The summary console shares the dialogue's writers; it is never asked anything.
  std::istringstream noAnswers;
  Console summary(noAnswers, out, host.stdoutIsTerminal);
  summary.WriteLine(SummaryHeading(result));
  std::optional<Provenance> provenance;
  if (options.provenance) provenance = Provenance{commandLine, UtcDateTime(clockSeconds)};

  // The report is created only when its first section is finished.
  OutputFile report;
  if (reportOutput) NameReport(report, *reportOutput);
  try {
    if (!options.shard) WriteObservedSection(result, report);
    // On a terminal a bar redrawn in place; in a batch log a plain line every 30 seconds.
    RunObserver quiet;
    TerminalProgress bar(err, result.settings, host.steadySeconds, host.stderrIsTerminal, options.exceedances > 0);
    const bool showProgress = !options.quiet && host.steadySeconds;
    const std::unique_ptr<RunResults> inputs =
        SimulateRun(options, result, showProgress ? static_cast<RunObserver&>(bar) : quiet, err, host);
    if (options.shard) {
      WriteShardRecord(options, graphWindowSizes, *jsonOutput, std::move(result), *inputs, provenance);
      summary.WriteLine("Shard " + std::to_string(options.shard->k) + "/" + std::to_string(options.shard->n) +
                        " written to " + options.jsonPath + "; 'halvorn merge' joins the shards");
      summary.Flush();
      return 0;
    }
    if (result.stopped) {
      LoadGraphInputs(result, *inputs);
      WriteRunSection(result, summary, report);
      report.Close();
      return KeepStoppedRun(result, options.outputPath, tableOutput, jsonOutput, provenance, report, out, err);
    }
    RenderRun(options, graphWindowSizes, result, *inputs, summary, host, report);
    // A complete run's records hear a stop too; each is written whole or not at all.
    ThrowIfStopRequested(host.stop);
    WriteRunRecords(result, options.outputPath, tableOutput, jsonOutput, provenance, host.stop);
  } catch (const InterruptStop& interrupt) {
    return ReportInterrupt(interrupt.SignalNumber(), report, out, err);
  } catch (const FailureStop& stop) {
    // A console that fails after a stop request (the terminal closed) is the stop, not a failure.
    if (host.stop != nullptr && host.stop->Requested()) {
      return ReportInterrupt(host.stop->SignalNumber(), report, out, err);
    }
    throw FailureStop(stop.what() + std::string("\n") + CloseAfterStop(report));
  }
  summary.Flush();
  return 0;
}

void WriteRunRecords(const GeneResult& result, const std::string& reportPath,
                     const std::optional<PlannedOutput>& tableOutput, const std::optional<PlannedOutput>& jsonOutput,
                     const std::optional<Provenance>& provenance, const StopSource* stop) {
  if (tableOutput) WriteCompleteFile(*tableOutput, ResultsTableText(result));
  if (jsonOutput) {
    WriteCompleteFile(*jsonOutput, ResultJsonText(ResultDocument{result, reportPath, provenance, {}}, stop));
  }
}

int RenderMergedRun(const RunOptions& options, GeneResult result, RunResults& inputs,
                    const std::optional<PlannedOutput>& tableOutput, const std::optional<PlannedOutput>& jsonOutput,
                    const std::optional<Provenance>& provenance, std::ostream& out, std::ostream& err,
                    const HostEnvironment& host) {
  std::istringstream noAnswers;
  Console summary(noAnswers, out, host.stdoutIsTerminal);
  summary.WriteLine(SummaryHeading(result));
  OutputFile report;
  if (!options.outputPath.empty()) NameReport(report, PlannedOutput{"--output", options.outputPath, options.force});
  try {
    WriteObservedSection(result, report);
    RenderRun(options, options.graphWindowSizes, result, inputs, summary, host, report);
  } catch (const InterruptStop& interrupt) {
    return ReportInterrupt(interrupt.SignalNumber(), report, out, err);
  } catch (const FailureStop& stop) {
    throw FailureStop(stop.what() + std::string("\n") + CloseAfterStop(report));
  }
  WriteRunRecords(result, options.outputPath, tableOutput, jsonOutput, provenance);
  summary.Flush();
  return 0;
}

std::unique_ptr<RunResults> SimulateRun(const RunOptions& options, GeneResult& result, RunObserver& progress,
                                        std::ostream& err, const HostEnvironment& host) {
  const RunParameters& params = result.settings;

  RandomStream random(result.seed);
  const std::unique_ptr<ReplicateSimulator> simulator = MakeFastSimulator();
  auto inputs = std::make_unique<RunResults>();
  RunSettings settings;
  settings.threads = options.threads;
  settings.streams = options.streams;
  settings.seed = result.seed;
  settings.model = options.nullModel;
  settings.divergenceTime = options.divergenceTime;
  if (options.demography) settings.history = std::make_shared<const SizeHistory>(options.demography->history);
  settings.startThread = host.startThread;
  settings.exceedances = options.exceedances;
  // The whole outgroup sample: the model simulates as many outgroup lineages.
  if (result.alignment && !result.alignment->outgroupNames.empty()) {
    settings.outgroupSequences = static_cast<SmallInt>(result.alignment->outgroupNames.size());
  }
  if (options.shard) {
    settings.blockShard = *options.shard;
  }
  const double divergenceTime =
      RunDivergenceTime(settings, params.NumSequences, result.observed.NumPoly, result.observed.NumFixed);
  if (options.nullModel == NullModel::kClassic) {
    bool recombination = false;
    for (int r = 1; r <= params.NumRecomb; ++r) recombination |= params.RecombArray[static_cast<std::size_t>(r)] > 0.0;
    // The calibration is laid out by the split in 4N generations: the
    // estimate's own value is on a clock twice as fast.
    const double split = options.divergenceTime.value_or(SimulationDivergenceTime(
        NullModel::kCoalescent, params.NumSequences, result.observed.NumPoly, result.observed.NumFixed));
    err << ClassicModelWarning(split, recombination);
  }
  if (options.demography) {
    err << DemographySplitWarning(
        *options.demography,
        SimulationDivergenceTime(NullModel::kCoalescent, params.NumSequences, result.observed.NumPoly,
                                 result.observed.NumFixed, settings.outgroupSequences));
  }
  StoppableObserver observer(progress, host.stop);
  const SignificanceOutcome outcome =
      RunSignificance(params, result.observed, result.statistics, *simulator, random, *inputs, observer, settings);
  if (outcome.threadsStarted < outcome.threadsAsked) {
    err << "halvorn run: warning: the system could start only " << outcome.threadsStarted << " of the "
        << outcome.threadsAsked << " threads asked for; the run went on with those (its results are the same)\n"
        << std::flush;
  }
  // A stop keeps the parameters finished before it (a shard's record is
  // whole or not written); with none, the run leaves no trace.
  const bool stoppedPartWay = !outcome.finished && !options.shard && outcome.parametersDone > 0 &&
                              host.stop != nullptr && host.stop->Requested();
  if (!outcome.finished && !stoppedPartWay) ThrowIfStopRequested(host.stop);
  {
    GeneResult run = MakeGeneResult(params, result.observed, result.statistics, outcome.counts, *inputs, result.seed,
                                    result.streams, options.exceedances);
    if (stoppedPartWay) KeepFinishedParameters(run, outcome.parametersDone, host.stop->SignalNumber());
    run.nullModel = options.nullModel;
    run.divergenceTime = divergenceTime;
    run.divergenceGiven = options.divergenceTime.has_value() || options.demography.has_value();
    run.demography = options.demography;
    run.input = std::move(result.input);
    run.alignment = std::move(result.alignment);
    result = std::move(run);
  }
  return inputs;
}

namespace {

void RenderRun(const RunOptions& options, const std::vector<LongInt>& graphWindowSizes, GeneResult& result,
               RunResults& inputs, Console& summary, const HostEnvironment& host, OutputFile& report) {
  LoadGraphInputs(result, inputs);
  WriteRunSection(result, summary, report);

  for (const LongInt w : graphWindowSizes) {
    ThrowIfStopRequested(host.stop);
    AddGraph(result, static_cast<SmallInt>(w), inputs);
    WriteGraphSection(result, result.graphs.size() - 1, inputs, summary, report);
  }
  report.Close();
  ThrowIfStopRequested(host.stop);
  WriteFigures(options, graphWindowSizes, result, inputs, host.stop);
  if (!options.htmlPath.empty()) {
    ThrowIfStopRequested(host.stop);
    WriteCompleteFile(PlannedOutput{"--html", options.htmlPath, options.force},
                      RunHtmlPage(result, inputs, graphWindowSizes, host.stop));
  }

  summary.WriteLine();
  if (result.graphParameter >= 1) {
    summary.WriteLine("The graph's P-values are taken against recombination parameter " +
                      std::to_string(result.graphParameter) + " (" +
                      ShortestReal(result.Parameter(result.graphParameter).recombination) +
                      "), the one with the largest 5% critical value.");
  } else {
    summary.WriteLine("No G-test could be done on these data, so the graph has no P-values.");
  }
}

}  // namespace

}  // namespace halvorn
