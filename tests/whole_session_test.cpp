// Whole sessions on the bundled example: dialogue, files, the first run, a
// second run after "a", a saved graph and "q". The console transcript and the
// report are compared with reviewed copies in tests/golden (set
// HALVORN_UPDATE_GOLDEN=1 to rewrite them after a deliberate change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <sstream>

#include "app/dialogue_run.h"
#include "common/console.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "observed/observed_statistics.h"
#include "reference/reference_engine.h"
#include "session_harness.h"
#include "significance/progress_bar.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

using test_support::CountOccurrences;
using test_support::Lines;
using test_support::ReadFile;
using test_support::TempFolder;

const std::string kGoldenDir = HALVORN_GOLDEN_DIR;

std::string ExampleInput() { return ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"); }

// Three parameters with 60 replicates, then "a" with two parameters and 20
// replicates, a saved graph of 12 sites, and "q".
std::vector<std::string> ExampleAnswers() {
  return {"Outgroup sp.", "Ingroup sp.", "12", "2400", "3",     "0",  "2.5", "10", "60", "example",
          "report",       "a",           "2",  "5",    "0.005", "20", "g",   "12", "y",  "q"};
}

struct Transcript {
  int status = -1;
  std::string console;
  std::string report;
};

Transcript RunExample(std::uint32_t seed, SimulatorMaker engine = &MakeFastSimulator, int threads = 0) {
  TempFolder folder;
  test_support::WriteFile(folder / "example.txt", ExampleInput());
  SessionOptions options;
  options.engine = engine;
  options.threads = threads;
  const auto result = test_support::RunSession(folder, Lines(ExampleAnswers()), seed, options);
  return {result.status, result.console, ReadFile(folder / "report.txt")};
}

void CompareWithGolden(const std::string& actual, const std::string& name) {
  const std::string path = kGoldenDir + "/" + name;
  if (std::getenv("HALVORN_UPDATE_GOLDEN") != nullptr) test_support::WriteFile(path, actual);
  EXPECT_EQ(actual, ReadFile(path)) << "differs from " << path;
}

TEST(WholeSessionTest, MatchesTheReviewedTranscriptAndReport) {
  const Transcript t = RunExample(20261217);
  EXPECT_EQ(t.status, 0);
  CompareWithGolden(t.console, "example_session_console.txt");
  CompareWithGolden(t.report, "example_session_report.txt");
}

// The engine decides only the speed: the reference engine gives the same
// bytes, here and on the reviewed session.
TEST(WholeSessionTest, BothEnginesGiveTheSameSession) {
  for (std::uint32_t seed : {20261217u, 1u, 99u}) {
    const Transcript fast = RunExample(seed, &MakeFastSimulator);
    const Transcript reference = RunExample(seed, &MakeReferenceSimulator);
    EXPECT_EQ(fast.console, reference.console) << "seed " << seed;
    EXPECT_EQ(fast.report, reference.report) << "seed " << seed;
  }
}

// Threads decide only the speed: one, two and five threads (more than this
// machine's processors) give the reviewed bytes.
TEST(WholeSessionTest, AnyNumberOfThreadsGivesTheSameSession) {
  for (int threads : {1, 2, 5}) {
    const Transcript t = RunExample(20261217, &MakeFastSimulator, threads);
    EXPECT_EQ(t.status, 0) << threads << " threads";
    EXPECT_EQ(t.console, ReadFile(kGoldenDir + "/example_session_console.txt")) << threads << " threads";
    EXPECT_EQ(t.report, ReadFile(kGoldenDir + "/example_session_report.txt")) << threads << " threads";
  }
  for (std::uint32_t seed : {1u, 99u}) {
    const Transcript one = RunExample(seed, &MakeFastSimulator, 1);
    const Transcript three = RunExample(seed, &MakeFastSimulator, 3);
    EXPECT_EQ(one.console, three.console) << "seed " << seed;
    EXPECT_EQ(one.report, three.report) << "seed " << seed;
  }
}

TEST(WholeSessionTest, SameSeedSameBytesOtherSeedOtherReplicates) {
  const Transcript first = RunExample(7);
  const Transcript again = RunExample(7);
  const Transcript other = RunExample(8);
  EXPECT_EQ(first.console, again.console);
  EXPECT_EQ(first.report, again.report);
  EXPECT_NE(first.report, other.report);
}

TEST(WholeSessionTest, EachRunAppendsItsHeaderAndBarsToTheSameFile) {
  const Transcript t = RunExample(3);
  EXPECT_TRUE(t.report.starts_with("There are "));
  EXPECT_EQ(CountOccurrences(t.report, "Number of replicate simulations:    60\n"), 1u);
  EXPECT_EQ(CountOccurrences(t.report, "Number of replicate simulations:    20\n"), 1u);
  EXPECT_LT(t.report.find("simulations:    60"), t.report.find("simulations:    20"));
  EXPECT_LT(t.report.find("simulations:    20"), t.report.find("===========Sliding window of  12"));
  // The first run's three bars of 50 marks, the second run's two bars without marks.
  const std::string marks(50, '|');
  for (const char* bar : {"recomb # 1  ", "recomb # 2  ", "recomb # 3  "})
    EXPECT_NE(t.console.find(std::string("\n") + bar + marks + "\n"), std::string::npos) << bar;
  EXPECT_NE(t.console.find(ProgressLabelLine(20) + "\n\nrecomb # 1  \nrecomb # 2  \n\n"), std::string::npos);
  // The file's and the screen's column heads differ by one blank.
  EXPECT_EQ(CountOccurrences(t.report, "K-S >=    avg. G >="), 2u);
  EXPECT_EQ(CountOccurrences(t.console, "K-S >=     avg. G >="), 2u);
}

// DoRun directly: the histogram rows add up to the replicates of their run,
// and a second run starts its counts afresh.
TEST(RunDriverTest, HistogramRowsHoldExactlyTheRunsReplicates) {
  ObservedData observed = ObservedDataFromPattern("PPPPPPPPPPFFFFFFFFFFFFPPPPPFFFFFFFFFFPPPPP");
  const ObservedStatistics stats = ComputeObservedStatistics(observed);
  ASSERT_TRUE(stats.GTestsDone());

  RunParameters params;
  params.NumSequences = 6;
  params.NumSites = 500;
  params.NumRecomb = 2;
  params.RecombArray[1] = 0.0;
  params.RecombArray[2] = 20.0;
  TempFolder folder;
  OutputFile output;
  output.Create(folder / "out.txt");
  std::istringstream in;
  std::ostringstream screen;
  Console console(in, screen, false);
  RandomStream random(11);
  RunResults results;
  auto engine = MakeFastSimulator();
  for (LongInt reps : {37, 5}) {
    params.NumReps = reps;
    DoRun(params, observed, stats, results, *engine, random, console, output);
    for (int r = 1; r <= params.NumRecomb; ++r) {
      const auto& row = results.MaxGCountArray[static_cast<std::size_t>(r)];
      EXPECT_EQ(std::accumulate(row.begin(), row.end(), 0L), reps) << "parameter " << r;
    }
    EXPECT_GE(results.MaxGRecombIndex, 0);
    EXPECT_LE(results.MaxGRecombIndex, params.NumRecomb);
  }
}

}  // namespace
}  // namespace halvorn
