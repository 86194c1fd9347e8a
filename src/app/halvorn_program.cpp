#include "app/halvorn_program.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogue_run.h"
#include "app/file_selection.h"
#include "app/run_dialogue.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/field_format.h"
#include "common/numeric_types.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "graph/sliding_window_graph.h"
#include "observed/input_reader.h"
#include "observed/observed_data.h"
#include "observed/observed_report.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "sim/null_model.h"
#include "sim/replicate_simulator.h"

namespace halvorn {
namespace {

// Where the banner sends the user for help.
constexpr const char* kDocumentationAddress = "README.md";

// Every run of a session: the classic model on the one stream, on the chosen threads.
RunSettings SessionRunSettings(std::uint32_t seed, const SessionOptions& options) {
  RunSettings settings;
  settings.threads = ResolveThreadCount(options.threads);
  settings.streams = StreamMode::kOneStream;
  settings.seed = seed;
  settings.engine = options.engine;
  settings.model = NullModel::kClassic;
  return settings;
}

// Everything one session holds, grouped by owner.
struct Session {
  Session(std::istream& in, std::ostream& out, std::uint32_t seed, const SessionOptions& options)
      : console(in, out, options.consoleIsTerminal, options.stop),
        random(seed),
        simulator(options.engine()),
        stop(options.stop),
        warnings(options.warnings),
        runSettings(SessionRunSettings(seed, options)) {}

  Console console;
  RandomStream random;
  RunParameters parameters;
  ProgramFiles files;
  ObservedData observed;
  ObservedStatistics statistics;
  std::unique_ptr<RunResults> results = std::make_unique<RunResults>();
  std::unique_ptr<ReplicateSimulator> simulator;
  const StopSource* stop;
  std::ostream* warnings;
  RunSettings runSettings;  // every run of the session: the one stream, on the chosen threads
};

void WriteBanner(Console& console) {
  console.WriteLine(std::string(65, '='));
  console.WriteLine();
  console.WriteLine("                Welcome to Halvorn.");
  console.WriteLine();
  console.WriteLine("For help on formatting the input file and other documentation, ");
  console.WriteLine(" or a version of this program for a different operating system, ");
  console.WriteLine(std::string(" see ") + kDocumentationAddress + ".");
  console.WriteLine();
}

// Writes the warnings on the input file, one line each.
void WriteInputWarnings(std::ostream& warnings, const std::string& fileName, const std::vector<std::string>& list) {
  for (const std::string& warning : list)
    warnings << "Warning: the input file " << fileName << ": " << warning << ".\n";
  warnings.flush();
}

// Reads the input file once into the observed table, warns of what looks
// wrong in it, then computes the observed statistics and writes their report
// to the output file, the report's first section.
void DoAnalyzeInput(Session& session) {
  std::vector<std::string> warnings;
  session.observed = ReadInputFile(session.files.MyInput, session.files.InputFileString, &warnings);
  const std::vector<std::string> positionWarnings = SitePositionWarnings(session.observed, session.parameters.NumSites);
  warnings.insert(warnings.end(), positionWarnings.begin(), positionWarnings.end());
  if (session.warnings != nullptr) WriteInputWarnings(*session.warnings, session.files.InputFileString, warnings);
  session.statistics = ComputeObservedStatistics(session.observed);
  WriteObservedReport(session.observed, session.statistics, session.files.MyOutput);
  session.files.MyOutput.FinishSection();
}

// One run, a section of the report.
void CallDoRun(Session& session) {
  DoRun(session.parameters, session.observed, session.statistics, *session.results, *session.simulator, session.random,
        session.console, session.files.MyOutput, session.runSettings, session.stop);
  session.files.MyOutput.FinishSection();
}

SmallInt AskGraphWindowSize(Console& console, LongInt numVarSites) {
  return static_cast<SmallInt>(
      AskWholeNumberInRange(console, "What window size (in number of variable sites) would you like? ", 1, numVarSites,
                            "Enter a number from 1 to " + IntField(numVarSites, 6)));
}

// The menu loop; returns on "q" or at the end of the input.
void RunMenu(Session& session) {
  Console& console = session.console;
  while (true) {
    console.WriteLine();
    console.WriteLine("Now what would you like to do?");
    console.Write("Enter \"a\" to analyze the data again, \"g\" to draw a graph, \"q\" to quit: ");
    const LetterAnswer actionChar = console.ReadLetterAnswer();
    if (actionChar.endOfInput || actionChar.Is('q')) return;
    if (actionChar.Is('a')) {
      console.WriteLine();
      AskReentryDialogue(console, session.parameters);
      CallDoRun(session);
    } else if (actionChar.Is('g')) {
      console.WriteLine();
      const SmallInt graphWindowSize = AskGraphWindowSize(console, session.observed.NumVarSites);
      DoGraph(graphWindowSize, session.observed, session.statistics, *session.results, session.parameters.NumReps,
              console, session.files.MyOutput);
      session.files.MyOutput.FinishSection();
    }
  }
}

// The stop's report on the console, after `reason`: the section under way
// is dropped, the output file closed with the sections finished, and the
// console told what the file holds. The console may be gone (a closed
// terminal): nothing here fails on that.
void ReportStop(std::ostream& out, const std::string& reason, ProgramFiles& files) {
  out << "\nHalvorn stopped: " << reason << '\n';
  if (const auto closing = files.MyOutput.CloseAfterStop()) out << "Halvorn stopped: " << *closing << '\n';
  const std::string state = files.MyOutput.StateAfterStop();
  if (!state.empty()) out << state << '\n';
  files.MyInput.close();
  out.flush();
}

std::string InterruptReason(int signalNumber) {
  return std::string("interrupted (") + StopSignalName(signalNumber) + ")";
}

}  // namespace

int RunHalvorn(std::istream& in, std::ostream& out, const std::string& programPath, std::uint32_t seed,
               const SessionOptions& options) {
  Session session(in, out, seed, options);
  try {
    WriteBanner(session.console);
    AskFirstDialogue(session.console, session.parameters);
    SelectInputFile(session.console, programPath, session.files);
    SelectOutputFile(session.console, session.files);
    DoAnalyzeInput(session);
    CallDoRun(session);
    RunMenu(session);
    CloseProgramFiles(session.files);
    session.console.Flush();
    return 0;
  } catch (const InterruptStop& interrupt) {
    ReportStop(out, InterruptReason(interrupt.SignalNumber()), session.files);
    return InterruptedExitStatus(interrupt.SignalNumber());
  } catch (const FailureStop& failure) {
    // A console that fails after a stop request (the terminal closed) is the
    // stop, not a failure.
    if (options.stop != nullptr && options.stop->Requested()) {
      ReportStop(out, InterruptReason(options.stop->SignalNumber()), session.files);
      return InterruptedExitStatus(options.stop->SignalNumber());
    }
    ReportStop(out, failure.what(), session.files);
    return kFailureExitStatus;
  }
}

}  // namespace halvorn
