#include "cli/scripted_run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include "alignment/alignment_error.h"
#include "alignment/alignment_sites.h"
#include "app/run_dialogue.h"
#include "cli/file_digest.h"
#include "cli/results_table.h"
#include "cli/run_html.h"
#include "cli/run_input.h"
#include "cli/run_json.h"
#include "cli/run_record.h"
#include "cli/terminal_progress.h"
#include "cli/usage_error.h"
#include "common/console.h"
#include "common/failure_stop.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/stop_source.h"
#include "figure/figure_data.h"
#include "figure/figure_files.h"
#include "figure/figure_format.h"
#include "graph/sliding_window_graph.h"
#include "observed/input_reader.h"
#include "observed/observed_report.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "significance/run_driver.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/divergence_time.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

// The sites of an alignment, read as the sites file `halvorn sites` would
// write them, so the report is the one that file gives. The run's sample
// size and length default to the ingroup count and the complete columns.
void ReadAlignmentSites(const AlignmentSource& source, int fd, RunRecord& record) {
  AlignmentSites sites;
  try {
    sites = MakeAlignmentSites(source, fd);
  } catch (const AlignmentError& refusal) {
    throw UsageError(refusal.what());
  }
  std::istringstream text(sites.sitesText);
  record.observed = ReadInputFile(text, source.path);
  const SiteClassification& c = sites.classification;
  RunParameters& p = record.parameters;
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
  record.alignment = c;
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

// Drops the section under way and closes the report with the sections
// finished; says what the report holds.
std::string CloseAfterStop(OutputFile& report) {
  const auto closing = report.CloseAfterStop();
  return (closing ? *closing + "\n" : std::string()) + report.StateAfterStop();
}

int ReportInterrupt(int signalNumber, OutputFile& report, std::ostream& out, std::ostream& err) {
  out.flush();
  err << "\nHalvorn stopped: interrupted (" << StopSignalName(signalNumber) << ")\n" << CloseAfterStop(report) << '\n';
  err.flush();
  return InterruptedExitStatus(signalNumber);
}

// The figures of the run, drawn after the report is complete.
void WriteFigures(const RunOptions& options, const RunRecord& record, const RunResults& results) {
  FigureFileOptions files;
  files.replace = options.force;
  try {
    if (!options.figurePath.empty()) {
      std::vector<SlidingWindowFigureData> figures;
      for (const LongInt w : options.graphWindowSizes) {
        figures.push_back(RunSlidingWindowFigureData(record, results, static_cast<SmallInt>(w)));
      }
      WriteSlidingWindowFigures(options.figurePath, figures, files);
    }
    if (!options.nullFigurePath.empty()) {
      WriteNullFigure(options.nullFigurePath, RunNullFigureData(record, results), files);
    }
  } catch (const FigureWriteError& failure) {
    throw FailureStop(failure.what());
  }
}

// The report, the run and the graphs, after the report is created; fills the record.
void WriteRun(const RunOptions& options, RunRecord& record, Console& summary, std::ostream& err,
              const HostEnvironment& host, OutputFile& report);

}  // namespace

int ExecuteRun(const RunOptions& options, const std::vector<std::string>& commandLine, std::ostream& out,
               std::ostream& err, const HostEnvironment& host) {
  // Everything that can be refused is refused before any file is created.
  const std::string inputOption = options.alignment ? "--alignment" : "--input";
  const std::string inputKind = options.alignment ? "an alignment" : "a sites file";
  const RegularFile input = OpenRunInput(options.inputPath, inputOption, inputKind);
  // Every output is planned, and refused, before any work starts.
  OutputPlan plan(options.force);
  plan.AddInput(inputOption, options.inputPath);
  const PlannedOutput reportOutput = plan.Add("--output", options.outputPath);
  std::optional<PlannedOutput> tableOutput, jsonOutput;
  if (!options.tablePath.empty()) tableOutput = plan.Add("--table", options.tablePath);
  if (!options.jsonPath.empty()) jsonOutput = plan.Add("--json", options.jsonPath);
  if (!options.figurePath.empty()) {
    std::vector<int> sizes(options.graphWindowSizes.begin(), options.graphWindowSizes.end());
    for (const std::string& path : SlidingWindowFigurePaths(options.figurePath, sizes)) plan.Add("--figure", path);
  }
  if (!options.nullFigurePath.empty()) plan.Add("--null-figure", options.nullFigurePath);
  if (!options.htmlPath.empty()) plan.Add("--html", options.htmlPath);

  RunRecord record;
  record.commandLine = commandLine;
  record.clockSeconds = host.clockSeconds;
  record.seed = options.seed ? *options.seed : host.entropySeed();
  record.streams = options.streams;
  record.nullModel = options.nullModel;
  record.inputPath = options.inputPath;
  record.outputPath = options.outputPath;
  record.parameters = options.parameters;

  // Hashed and read through the one descriptor: the digest is that of the bytes analysed.
  record.inputSha256 = Sha256OfFile(input, options.inputPath);
  std::vector<std::string> warnings;
  if (options.alignment) {
    if (!input.Rewind()) throw FailureStop("Cannot read " + options.inputPath);
    AlignmentSource source = *options.alignment;
    source.stop = host.stop;
    ReadAlignmentSites(source, input.Descriptor(), record);
  } else {
    RefuseAlignmentAsSitesFile(input, options.inputPath);
    DescriptorStreamBuffer buffer(input);
    std::istream text(&buffer);
    record.observed = ReadInputFile(text, options.inputPath, &warnings);
  }
  const std::vector<std::string> positions = SitePositionWarnings(record.observed, record.parameters.NumSites);
  warnings.insert(warnings.end(), positions.begin(), positions.end());
  ReportInputWarnings(options, warnings, err);
  for (const LongInt w : options.graphWindowSizes) {
    if (w > record.observed.NumVarSites) {
      throw BadValue("--graph", std::to_string(w),
                     "a window size from 1 to the number of variable sites (" +
                         std::to_string(record.observed.NumVarSites) + " in " + options.inputPath + ")");
    }
  }

  // The summary console shares the dialogue's writers; it is never asked anything.
  std::istringstream noAnswers;
  Console summary(noAnswers, out, host.stdoutIsTerminal);
  summary.WriteLine("Halvorn " + std::string(HalvornVersion()) + ", seed " + std::to_string(record.seed) +
                    (options.streams == StreamMode::kIndependent ? " (independent streams)" : "") + ", input " +
                    options.inputPath + " (SHA-256 " + record.inputSha256 + ")");

  // The report is created only when its first section is finished.
  OutputFile report;
  NameReport(report, reportOutput);
  try {
    WriteRun(options, record, summary, err, host, report);
  } catch (const InterruptStop& interrupt) {
    return ReportInterrupt(interrupt.SignalNumber(), report, out, err);
  } catch (const FailureStop& stop) {
    // A console that fails after a stop request (the terminal closed) is the stop, not a failure.
    if (host.stop != nullptr && host.stop->Requested()) {
      return ReportInterrupt(host.stop->SignalNumber(), report, out, err);
    }
    throw FailureStop(stop.what() + std::string("\n") + CloseAfterStop(report));
  }
  if (tableOutput) WriteCompleteFile(*tableOutput, ResultsTableText(record));
  if (jsonOutput) WriteCompleteFile(*jsonOutput, RunJsonText(record));
  summary.Flush();
  return 0;
}

namespace {

void WriteRun(const RunOptions& options, RunRecord& record, Console& summary, std::ostream& err,
              const HostEnvironment& host, OutputFile& report) {
  record.statistics = ComputeObservedStatistics(record.observed);
  WriteObservedReport(record.observed, record.statistics, report);
  report.FinishSection();

  RandomStream random(record.seed);
  const std::unique_ptr<ReplicateSimulator> simulator = MakeSimulator(EngineChoice::kFast);
  auto results = std::make_unique<RunResults>();
  const RunParameters& params = record.parameters;
  // A run whose replicates come from independent streams is not the one the
  // dialogue would make: its report says so first.
  if (options.streams == StreamMode::kIndependent) report.Write(IndependentStreamsReportLine(record.seed));
  const RunSettings settings{options.threads,     options.streams,   record.seed,
                             EngineChoice::kFast, options.nullModel, options.divergenceTime};
  record.divergenceTime =
      RunDivergenceTime(settings, params.NumSequences, record.observed.NumPoly, record.observed.NumFixed);
  record.divergenceGiven = options.divergenceTime.has_value();
  if (options.nullModel == NullModel::kCoalescent) {
    report.Write(NullModelReportLine(options.nullModel, record.divergenceTime, record.divergenceGiven));
  } else {
    bool recombination = false;
    for (int r = 1; r <= params.NumRecomb; ++r) recombination |= params.RecombArray[static_cast<std::size_t>(r)] > 0.0;
    // The calibration is laid out by the split in 4N generations: the
    // estimate's own value is on a clock twice as fast.
    const double split = options.divergenceTime.value_or(SimulationDivergenceTime(
        NullModel::kCoalescent, params.NumSequences, record.observed.NumPoly, record.observed.NumFixed));
    err << ClassicModelWarning(split, recombination);
  }
  BeginRunReport(params, record.observed, record.statistics, report);
  RunObserver quiet;
  // On a terminal a bar redrawn in place; in a batch log a plain line every 30 seconds.
  TerminalProgress bar(err, params, host.steadySeconds, host.stderrIsTerminal);
  const bool showProgress = !options.quiet && host.steadySeconds;
  StoppableObserver observer(showProgress ? static_cast<RunObserver&>(bar) : quiet, host.stop);
  const SignificanceOutcome outcome =
      RunSignificance(params, record.observed, record.statistics, *simulator, random, *results, observer, settings);
  if (outcome.threadsStarted < outcome.threadsAsked) {
    err << "halvorn run: warning: the system could start only " << outcome.threadsStarted << " of the "
        << outcome.threadsAsked << " threads asked for; the run went on with those (its results are the same)\n"
        << std::flush;
  }
  if (!outcome.finished) ThrowIfStopRequested(host.stop);
  FinishRunReport(params, record.observed, record.statistics, outcome.counts, *results, summary, report);
  report.FinishSection();
  record.counts = outcome.counts;
  for (int r = 1; r <= params.NumRecomb; ++r) {
    record.criticalBins.push_back(
        FindCriticalBins(results->MaxGCountArray[static_cast<std::size_t>(r)], params.NumReps));
  }
  record.graphRecombIndex = results->MaxGRecombIndex;

  for (const LongInt w : options.graphWindowSizes) {
    const auto size = static_cast<SmallInt>(w);
    ThrowIfStopRequested(host.stop);
    WriteGraph(true, size, record.observed, record.statistics, *results, params.NumReps, summary, report);
    report.FinishSection();
    record.graphs.push_back(MakeGraphRecord(size, record.observed, record.statistics, *results, params.NumReps));
  }
  report.Close();
  ThrowIfStopRequested(host.stop);
  WriteFigures(options, record, *results);
  if (!options.htmlPath.empty()) {
    WriteCompleteFile(PlannedOutput{"--html", options.htmlPath, options.force},
                      RunHtmlPage(record, *results, options.graphWindowSizes));
  }

  summary.WriteLine();
  if (record.graphRecombIndex >= 1) {
    summary.WriteLine("The graph's P-values are taken against recombination parameter " +
                      std::to_string(record.graphRecombIndex) + " (" +
                      ShortestReal(params.RecombArray[static_cast<std::size_t>(record.graphRecombIndex)]) +
                      "), the one with the largest 5% critical value.");
  } else {
    summary.WriteLine("No G-test could be done on these data, so the graph has no P-values.");
  }
}

}  // namespace

}  // namespace halvorn
