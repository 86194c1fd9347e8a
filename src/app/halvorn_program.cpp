#include "app/halvorn_program.h"

#include <memory>
#include <string>

#include "app/file_selection.h"
#include "app/run_dialogue.h"
#include "common/console.h"
#include "common/failure_stop.h"
#include "common/field_format.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "graph/sliding_window_graph.h"
#include "observed/input_reader.h"
#include "observed/observed_data.h"
#include "observed/observed_report.h"
#include "observed/observed_statistics.h"
#include "significance/run_driver.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"

namespace halvorn {
namespace {

// Where the banner sends the user for help.
constexpr const char* kDocumentationAddress = "README.md";

// Everything one session holds, grouped by owner.
struct Session {
  Session(std::istream& in, std::ostream& out, std::uint32_t seed, const SessionOptions& options)
      : console(in, out, options.consoleIsTerminal),
        random(seed),
        simulator(MakeSimulator(options.engine)),
        runSettings{ResolveThreadCount(options.threads), StreamMode::kOneStream, seed, options.engine} {}

  Console console;
  RandomStream random;
  RunParameters parameters;
  ProgramFiles files;
  ObservedData observed;
  ObservedStatistics statistics;
  std::unique_ptr<RunResults> results = std::make_unique<RunResults>();
  std::unique_ptr<ReplicateSimulator> simulator;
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

// Reads the input file once into the observed table, then computes the
// observed statistics and writes their report to the output file.
void DoAnalyzeInput(Session& session) {
  session.observed = ReadInputFile(session.files.MyInput, session.files.InputFileString);
  session.statistics = ComputeObservedStatistics(session.observed);
  WriteObservedReport(session.observed, session.statistics, session.files.MyOutput);
}

void CallDoRun(Session& session) {
  DoRun(session.parameters, session.observed, session.statistics, *session.results, *session.simulator, session.random,
        session.console, session.files.MyOutput, session.runSettings);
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
    }
  }
}

// The failure stop's report on the console. The output file, if it was
// created, is closed with what it holds.
void ReportFailure(std::ostream& out, const FailureStop& stop, ProgramFiles& files) {
  out << "\nHalvorn stopped: " << stop.what() << '\n';
  if (files.MyOutput.IsOpen()) {
    try {
      files.MyOutput.Close();
      out << "The output file " << files.OutputFileString << " holds only what was written before the stop.\n";
    } catch (const FailureStop& closing) {
      out << "Halvorn stopped: " << closing.what() << '\n';
    }
  }
  files.MyInput.close();
  out.flush();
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
  } catch (const FailureStop& stop) {
    ReportFailure(out, stop, session.files);
    return kFailureExitStatus;
  }
}

}  // namespace halvorn
