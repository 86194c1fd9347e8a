// `halvorn run` stopped part-way keeps its finished recombination
// parameters: the real program, stopped by a real signal in its third
// parameter, leaves the report, table and JSON record of the first two,
// marked as a stopped run; stopped in its first, it leaves no records. Also
// the run's other ways of carrying on: fewer threads when the system will
// start no more, and a plain progress line in a batch log.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command_harness.h"
#include "common/stop_source.h"
#include "figure/figure_files.h"
#include "records/result_json.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

std::string ExampleInput() { return ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"); }

// Runs the program with `args` (standard output and error to files in
// `folder`), sends `signalNumber` after `delay` and returns its exit status
// (-1 when the signal killed it).
int StatusAfterSignal(const TempFolder& folder, const std::vector<std::string>& args, int signalNumber,
                      std::chrono::milliseconds delay) {
  const std::string outPath = folder / "stdout.txt";
  const std::string errPath = folder / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    std::string program = HALVORN_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, signalNumber);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The example run with these recombination parameters and outputs named
// `stem`.report.txt, .tsv and .json. Without recombination a replicate
// takes microseconds; at R = 200 milliseconds, so a run of "0,1,200" spends
// well over ten seconds in its third parameter.
// Gives `option` in args the value `value`.
void Set(std::vector<std::string>& args, const std::string& option, const std::string& value) {
  const auto at = std::find(args.begin(), args.end(), option);
  ASSERT_NE(at, args.end()) << option;
  *(at + 1) = value;
}

std::vector<std::string> ExampleRun(const TempFolder& folder, const std::string& stem,
                                    const std::string& recombination) {
  return {"run",
          "--input",
          folder / "example.txt",
          "--output",
          folder / (stem + ".report.txt"),
          "--table",
          folder / (stem + ".tsv"),
          "--json",
          folder / (stem + ".json"),
          "--no-provenance",
          "--sequences",
          "12",
          "--length",
          "2400",
          "--recombination",
          recombination,
          "--replicates",
          "2000",
          "--seed",
          "7",
          "--threads",
          "1",
          "--graph",
          "17",
          "--quiet",
          "--force"};
}

TEST(InterruptedRunTest, TheFinishedParametersAreKeptInTheReportTableAndRecord) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ExampleInput());
  // With the one stream, parameters 1 and 2 of "0,1,200" draw what a run of "0,1" draws.
  const auto whole = Halvorn(ExampleRun(folder, "whole", "0,1"), TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;

  const int status =
      StatusAfterSignal(folder, ExampleRun(folder, "cut", "0,1,200"), SIGTERM, std::chrono::milliseconds(1500));
  const std::string err = ReadFile(folder / "stderr.txt");
  ASSERT_EQ(status, 128 + SIGTERM) << err;
  EXPECT_NE(err.find("Halvorn stopped: interrupted (SIGTERM)"), std::string::npos) << err;
  EXPECT_NE(
      err.find("The run stopped after recombination parameter 2 of 3: the report, the table " + (folder / "cut.tsv") +
               " and the JSON record " + (folder / "cut.json") + " hold the finished parameters' results."),
      std::string::npos)
      << err;

  // The report: the complete run of the two, its graph left out, and the stop.
  const std::string wholeReport = ReadFile(folder / "whole.report.txt");
  const std::string graphSection = "\n\n===========Sliding window";  // the graph's section
  const std::size_t graph = wholeReport.find(graphSection);
  ASSERT_NE(graph, std::string::npos) << wholeReport;
  EXPECT_EQ(ReadFile(folder / "cut.report.txt"), wholeReport.substr(0, graph) +
                                                     "Run stopped after recombination parameter 2 of 3: interrupted "
                                                     "by SIGTERM.\n");
  EXPECT_NE(ReadFile(folder / "stdout.txt").find("\nRun stopped after recombination parameter 2 of 3"),
            std::string::npos);

  // The table: the two rows as the complete run has them, and a row of NA for R = 200.
  const std::string wholeTable = ReadFile(folder / "whole.tsv");
  const std::string cutTable = ReadFile(folder / "cut.tsv");
  ASSERT_EQ(cutTable.rfind(wholeTable, 0), 0u) << cutTable;
  const std::string lastRow = cutTable.substr(wholeTable.size());
  EXPECT_NE(lastRow.find("\t200\t19.67"), std::string::npos) << lastRow;
  std::string noResults;  // the P-values, k, B and critical values
  for (int i = 0; i < 14; ++i) noResults += "\tNA";
  noResults += "\tFALSE\n";
  ASSERT_GT(lastRow.size(), noResults.size());
  EXPECT_EQ(lastRow.substr(lastRow.size() - noResults.size()), noResults) << lastRow;

  // The record: the two parameters' results, the stop, and a record that reads back to the same bytes.
  const std::string json = ReadFile(folder / "cut.json");
  const ResultDocument document = ReadResultJson(json);
  ASSERT_TRUE(document.result.stopped.has_value());
  EXPECT_EQ(document.result.stopped->signalNumber, SIGTERM);
  EXPECT_EQ(document.result.parameters.size(), 2u);
  EXPECT_NE(json.find("\"stopped\": {\n    \"after_parameter\": 2,\n    \"of\": 3,\n    \"signal\": \"SIGTERM\"\n  }"),
            std::string::npos)
      << json;
  EXPECT_EQ(ResultJsonText(document), json);
  const ResultDocument complete = ReadResultJson(ReadFile(folder / "whole.json"));
  EXPECT_FALSE(complete.result.stopped.has_value());
  EXPECT_EQ(ReadFile(folder / "whole.json").find("\"stopped\""), std::string::npos);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(document.result.parameters[i].tail, complete.result.parameters[i].tail);
    EXPECT_EQ(document.result.parameters[i].maxGHistogram, complete.result.parameters[i].maxGHistogram);
  }
}

TEST(InterruptedRunTest, AStopInTheFirstParameterLeavesTheRecordsAsTheyWere) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ExampleInput());
  WriteFile(folder / "cut.tsv", "an earlier table\n");
  WriteFile(folder / "cut.json", "an earlier record\n");
  const int status =
      StatusAfterSignal(folder, ExampleRun(folder, "cut", "200,0"), SIGINT, std::chrono::milliseconds(1500));
  ASSERT_EQ(status, 128 + SIGINT) << ReadFile(folder / "stderr.txt");
  EXPECT_EQ(ReadFile(folder / "stderr.txt").find("The run stopped after"), std::string::npos);
  EXPECT_EQ(ReadFile(folder / "cut.tsv"), "an earlier table\n");
  EXPECT_EQ(ReadFile(folder / "cut.json"), "an earlier record\n");
  const std::string report = ReadFile(folder / "cut.report.txt");
  EXPECT_EQ(report.find("Number of replicate simulations"), std::string::npos) << report;
}

TEST(InterruptedRunTest, ARecordOfAStoppedRunIsCheckedWhenReadBack) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ExampleInput());
  std::vector<std::string> args = ExampleRun(folder, "r", "0,1");
  Set(args, "--replicates", "20");
  ASSERT_EQ(Halvorn(args, TestHost(folder)).status, 0);
  const std::string json = ReadFile(folder / "r.json");
  const std::size_t results = json.find("  \"results\"");
  ASSERT_NE(results, std::string::npos);
  const auto withStop = [&](const std::string& stop) { return json.substr(0, results) + stop + json.substr(results); };
  // A complete record of two parameters said to have stopped: each field checked.
  const std::vector<std::string> refused = {
      R"(  "stopped": {"after_parameter": 1, "of": 2, "signal": "SIGTERM"},)"
      "\n",
      R"(  "stopped": {"after_parameter": 2, "of": 2, "signal": "SIGTERM"},)"
      "\n",
      R"(  "stopped": {"after_parameter": 1, "of": 3, "signal": "SIGTERM"},)"
      "\n",
      R"(  "stopped": {"after_parameter": 1, "of": 2, "signal": "SIGKILL"},)"
      "\n",
  };
  for (const std::string& stop : refused) EXPECT_THROW(ReadResultJson(withStop(stop)), ResultJsonError) << stop;
}

TEST(InterruptedRunTest, ThreadsTheSystemWillNotStartLeaveFewerWithAWarning) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ExampleInput());
  std::vector<std::string> args = ExampleRun(folder, "one", "0,10");
  const auto single = Halvorn(args, TestHost(folder));
  ASSERT_EQ(single.status, 0) << single.err;

  // The system starts one worker, then refuses, as it does at its limit of
  // threads; with the one stream the calling thread is the other one.
  HostEnvironment host = TestHost(folder);
  int started = 0;
  host.startThread = [&started](std::function<void()> work) {
    if (started == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return std::thread(std::move(work));
  };
  args = ExampleRun(folder, "few", "0,10");
  Set(args, "--threads", "3");
  const auto few = Halvorn(args, host);
  ASSERT_EQ(few.status, 0) << few.err;
  EXPECT_NE(few.err.find("halvorn run: warning: the system could start only 2 of the 3 threads asked for; the run "
                         "went on with those (its results are the same)"),
            std::string::npos)
      << few.err;
  EXPECT_EQ(ReadFile(folder / "few.report.txt"), ReadFile(folder / "one.report.txt"));
  EXPECT_EQ(few.out, single.out);

  // None at all is a failure, not a silent run on no thread.
  started = 1;
  args = ExampleRun(folder, "none", "0,10");
  Set(args, "--threads", "3");
  const auto none = Halvorn(args, host);
  EXPECT_EQ(none.status, 217) << none.err;
}

TEST(InterruptedRunTest, ABatchLogGetsAPlainLineEveryThirtySecondsWithTheTimeLeftInAll) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ExampleInput());
  // A clock that moves a second each time it is read: one read as each
  // parameter starts, one after each replicate.
  HostEnvironment host = TestHost(folder);
  double now = 0.0;
  host.steadySeconds = [&now] { return now += 1.0; };
  std::vector<std::string> args = ExampleRun(folder, "log", "0,10");
  args.erase(std::find(args.begin(), args.end(), "--quiet"));
  Set(args, "--replicates", "40");
  const auto run = Halvorn(args, host);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string expected =
      "halvorn run: R 1/2 (0) [######################........] 30/40  0:30 elapsed, 0:10 left, 0:50 left in all\n"
      "halvorn run: R 2/2 (10) [##############................] 19/40  0:19 elapsed, 0:21 left, 0:21 left in all\n";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  EXPECT_EQ(test_support::CountOccurrences(run.err, "halvorn run: R "), 2u) << run.err;
}

TEST(InterruptedRunTest, AStopIsHeardBeforeEachFigureAndLeavesNoFile) {
  TempFolder folder;
  StopSource stop;
  stop.Request(SIGHUP);
  FigureFileOptions options;
  options.stop = &stop;
  NullFigureData data;
  try {
    WriteNullFigure(folder / "null.pdf", data, options);
    ADD_FAILURE() << "the figure was written after a stop";
  } catch (const InterruptStop& interrupt) {
    EXPECT_EQ(interrupt.SignalNumber(), SIGHUP);
  }
  EXPECT_TRUE(test_support::FilesIn(folder).empty());
}

}  // namespace
}  // namespace halvorn
