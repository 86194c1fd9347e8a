// Sequential (adaptive) replicates: where a test stops and its P-value on
// hand-made replicates; the same counts on any number of threads; the
// P-value it gives against a fixed number of replicates; and the commands'
// outputs byte for byte over threads, shards and a resumed scan. FDR-aware
// stopping: the decision rule on hand-made counts, a run continued in
// rounds against one in one go, and the scan's bytes and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_progress.h"
#include "cli/terminal_progress.h"
#include "command_harness.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "run_case.h"
#include "scan/fdr_stopping.h"
#include "scan/scan_pvalues.h"
#include "scan_harness.h"
#include "session_harness.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "significance/tail_counts.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

using test_support::RunCase;

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;

// Observed values every test can be done on; a replicate is extreme in the
// G tests and K-S always, in the runs test where the pattern says 'x'.
ObservedStatistics Observed() {
  ObservedStatistics observed;
  observed.MinWindowSize = 2;
  observed.MaxWindowSize = 5;
  observed.MaxGReal = 10.0L;
  observed.MaxAverageGReal = 1.0L;
  observed.NumRunsReal = 5;
  observed.KSReal = 0.2L;
  return observed;
}

struct StopCase {
  LongInt exceedances;
  std::string runs;   // the runs test's replicates in order: 'x' at least as extreme as the data
  LongInt decidedAt;  // the replicate that decides the parameter, 0 for none
  LongInt k, b;
  double p;
};

TEST(SequentialStop, ATestStopsAtItsHthExceedanceWithPEqualHOverL) {
  const std::vector<StopCase> cases = {
      {1, "..x.x", 3, 1, 3, 1.0 / 3.0},    // H = 1: the first exceedance, P = 1/3
      {3, "x.x..x.xx", 6, 3, 6, 0.5},      // H = 3 at replicate 6; later ones are not counted
      {3, "x...", 0, 1, 4, 2.0 / 5.0},     // never reaches H: (k + 1)/(N + 1) at the cap N = 4
      {2, "......x", 0, 1, 7, 2.0 / 8.0},  // nor here
      {1, "x", 1, 1, 1, 1.0},              // at once: P = 1
  };
  const ObservedStatistics observed = Observed();
  for (const StopCase& c : cases) {
    SCOPED_TRACE("H = " + std::to_string(c.exceedances) + ", runs " + c.runs);
    TailCounts counts;
    MaxGHistogram row{};
    LongInt decidedAt = 0;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      const ReplicateOutcome outcome{20.0L, 2.0L, c.runs[i] == 'x' ? 3 : 9, 0.5L};
      if (CountReplicate(outcome, observed, 1, counts, row, c.exceedances) && decidedAt == 0) {
        decidedAt = static_cast<LongInt>(i) + 1;
      }
    }
    EXPECT_EQ(decidedAt, c.decidedAt);
    EXPECT_EQ(counts.RunsTailCount[1], c.k);
    EXPECT_EQ(counts.RunsUsed[1], c.b);
    EXPECT_DOUBLE_EQ(TailPValue(c.k, c.b, c.exceedances), c.p);
    // The tests extreme every time stopped at H after H replicates: P = 1.
    EXPECT_EQ(counts.MaxGTailCount[1], c.exceedances);
    EXPECT_EQ(counts.KSUsed[1], std::min<LongInt>(c.exceedances, static_cast<LongInt>(c.runs.size())));
  }
  // Without G-tests the G counts never hold a parameter back.
  ObservedStatistics noG = observed;
  noG.MaxWindowSize = noG.MinWindowSize;
  TailCounts counts;
  MaxGHistogram row{};
  EXPECT_TRUE(CountReplicate({0.0L, 0.0L, 3, 0.5L}, noG, 1, counts, row, 1));
  // A fixed number of replicates never stops, and keeps (k + 1)/(b + 1).
  EXPECT_FALSE(CountReplicate({20.0L, 2.0L, 3, 0.5L}, observed, 2, counts, row, 0));
  EXPECT_DOUBLE_EQ(TailPValue(0, 999), 0.001);
  EXPECT_DOUBLE_EQ(TailPValue(10, 999, 0), 11.0 / 1000.0);
}

struct AdaptiveRecord {
  TailCounts counts;
  std::unique_ptr<RunResults> results = std::make_unique<RunResults>();
};

AdaptiveRecord RunAdaptive(const RunCase& c, int threads, StreamMode streams, LongInt exceedances) {
  RunSettings settings;
  settings.threads = threads;
  settings.streams = streams;
  settings.seed = 11;
  settings.exceedances = exceedances;
  AdaptiveRecord record;
  auto engine = MakeFastSimulator();
  RandomStream random(11);
  RunObserver quiet;
  const SignificanceOutcome outcome =
      RunSignificance(c.params, c.observed, c.stats, *engine, random, *record.results, quiet, settings);
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.parametersDone, c.params.NumRecomb);
  record.counts = outcome.counts;
  return record;
}

LongInt Drawn(const AdaptiveRecord& record, int r) {
  LongInt total = 0;
  for (const LongInt bin : record.results->MaxGCountArray[static_cast<std::size_t>(r)]) total += bin;
  return total;
}

TEST(AdaptiveRun, WhereATestStopsIsTheSameOnAnyNumberOfThreads) {
  const RunCase c;
  for (const StreamMode streams : {StreamMode::kOneStream, StreamMode::kIndependent}) {
    SCOPED_TRACE(StreamModeName(streams));
    const AdaptiveRecord one = RunAdaptive(c, 1, streams, 3);
    bool stoppedEarly = false;
    for (int r = 1; r <= c.params.NumRecomb; ++r) {
      const auto i = static_cast<std::size_t>(r);
      const LongInt drawn = Drawn(one, r);
      stoppedEarly |= drawn < c.params.NumReps;
      // The parameter drew until its last test stopped; no test counted past its H.
      EXPECT_EQ(drawn, std::max({one.counts.MaxGUsed[i], one.counts.RunsUsed[i], one.counts.KSUsed[i],
                                 one.counts.AvgGUsed[i]}));
      for (const LongInt k : {one.counts.MaxGTailCount[i], one.counts.RunsTailCount[i], one.counts.KSTailCount[i]}) {
        EXPECT_LE(k, 3);
      }
    }
    EXPECT_TRUE(stoppedEarly);
    for (const int threads : {2, 3, 8}) {
      const AdaptiveRecord many = RunAdaptive(c, threads, streams, 3);
      for (int r = 1; r <= c.params.NumRecomb; ++r) {
        const auto i = static_cast<std::size_t>(r);
        SCOPED_TRACE(std::to_string(threads) + " threads, parameter " + std::to_string(r));
        EXPECT_EQ(many.counts.RunsTailCount[i], one.counts.RunsTailCount[i]);
        EXPECT_EQ(many.counts.RunsUsed[i], one.counts.RunsUsed[i]);
        EXPECT_EQ(many.counts.KSUsed[i], one.counts.KSUsed[i]);
        EXPECT_EQ(many.counts.MaxGUsed[i], one.counts.MaxGUsed[i]);
        EXPECT_EQ(many.counts.AvgGUsed[i], one.counts.AvgGUsed[i]);
        EXPECT_EQ(many.results->MaxGCountArray[i], one.results->MaxGCountArray[i]);
      }
    }
  }
}

TEST(AdaptiveRun, ClaimsReachingPastAStopAreDiscardedOnlyUpToTheNextParameter) {
  // With many variable sites the statistics cost more than a draw, so the
  // other threads measure claims of drawn tables, which may reach from a
  // decided parameter into the next.
  RunCase c;
  std::mt19937 bits(3);
  std::string pattern;
  for (int i = 0; i < 1500; ++i) pattern += (bits() & 1U) != 0 ? 'P' : 'F';
  c.observed = ObservedDataFromPattern(pattern);
  c.stats = ComputeObservedStatistics(c.observed);
  c.params.NumSites = 20000;
  // Caps short beside the ring of drawn tables, so that the drawing runs into the next parameters.
  c.params.NumRecomb = kMaxRecomb;
  for (int r = 1; r <= kMaxRecomb; ++r) c.params.RecombArray[static_cast<std::size_t>(r)] = 0.0;
  c.params.NumReps = 30;
  const AdaptiveRecord one = RunAdaptive(c, 1, StreamMode::kOneStream, 2);
  for (const int threads : {2, 4}) {
    const AdaptiveRecord many = RunAdaptive(c, threads, StreamMode::kOneStream, 2);
    for (int r = 1; r <= c.params.NumRecomb; ++r) {
      const auto i = static_cast<std::size_t>(r);
      EXPECT_EQ(many.results->MaxGCountArray[i], one.results->MaxGCountArray[i]) << threads << " threads, " << r;
      EXPECT_EQ(many.counts.KSUsed[i], one.counts.KSUsed[i]) << threads << " threads, " << r;
    }
  }
}

TEST(AdaptiveRun, AgreesWithAFixedNumberOfReplicatesWithinSamplingError) {
  // Polymorphisms first, fixed differences last: the max G test has P near 0.3 at recombination 8.
  RunCase c;
  c.observed = ObservedDataFromPattern("PPPPFPPPFPPFPFPFFPFFPFFFPFPFFPFFFF");
  c.stats = ComputeObservedStatistics(c.observed);
  c.params.NumRecomb = 1;
  c.params.RecombArray[1] = 8.0;
  c.params.NumReps = 4000;
  const AdaptiveRecord fixed = RunAdaptive(c, 1, StreamMode::kOneStream, 0);
  const double pFixed = TailPValue(fixed.counts.MaxGTailCount[1], fixed.counts.MaxGUsed[1]);
  ASSERT_GT(pFixed, 0.2);
  ASSERT_LT(pFixed, 0.4);
  const AdaptiveRecord adaptive = RunAdaptive(c, 1, StreamMode::kOneStream, 100);
  ASSERT_EQ(adaptive.counts.MaxGTailCount[1], 100);
  const double pAdaptive = TailPValue(100, adaptive.counts.MaxGUsed[1], 100);
  // Standard errors: P sqrt((1 - P)/H) for the sequential estimate, sqrt(P (1 - P)/B) for the fixed one.
  const double error = std::sqrt(pFixed * pFixed * (1.0 - pFixed) / 100.0 + pFixed * (1.0 - pFixed) / 4000.0);
  EXPECT_NEAR(pAdaptive, pFixed, 4.0 * error);
  EXPECT_LT(adaptive.counts.MaxGUsed[1], c.params.NumReps / 4);
}

// --- The commands --------------------------------------------------------

const std::string kExamples = HALVORN_EXAMPLES_DIR;

std::vector<std::string> RunArgs(const TempFolder& folder, const std::string& name, const std::string& threads,
                                 const std::string& streams) {
  return {"run",
          "--input",
          kExamples + "/example.txt",
          "--sequences",
          "12",
          "--length",
          "2400",
          "--recombination",
          "0,10",
          "--replicates",
          "100000",
          "--adaptive",
          "--exceedances",
          "5",
          "--seed",
          "7",
          "--threads",
          threads,
          "--streams",
          streams,
          "--graph",
          "17",
          "--quiet",
          "--output",
          folder / (name + ".txt"),
          "--table",
          folder / (name + ".tsv"),
          "--json",
          folder / (name + ".json"),
          "--no-provenance"};
}

TEST(AdaptiveRun, RunWritesTheSameBytesOnOneAndTwoThreads) {
  TempFolder folder;
  for (const std::string streams : {"one", "independent"}) {
    SCOPED_TRACE(streams);
    const auto one = Halvorn(RunArgs(folder, streams + "1", "1", streams), TestHost(folder));
    ASSERT_EQ(one.status, 0) << one.err;
    const auto two = Halvorn(RunArgs(folder, streams + "2", "2", streams), TestHost(folder));
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(ReadFile(folder / (streams + "2.tsv")), ReadFile(folder / (streams + "1.tsv")));
    // The JSON names its own report; the rest is the same.
    auto first = nlohmann::ordered_json::parse(ReadFile(folder / (streams + "1.json")));
    auto second = nlohmann::ordered_json::parse(ReadFile(folder / (streams + "2.json")));
    first.erase("report");
    second.erase("report");
    EXPECT_EQ(second.dump(), first.dump());
    const std::string report = ReadFile(folder / (streams + "1.txt"));
    EXPECT_EQ(ReadFile(folder / (streams + "2.txt")), report);
    EXPECT_NE(report.find("Replicates used (adaptive: a test stops once 5 of its replicates"), std::string::npos);
    const std::string json = ReadFile(folder / (streams + "1.json"));
    EXPECT_NE(json.find("\"adaptive\": {\n    \"exceedances\": 5,\n    \"cap\": 100000\n  }"), std::string::npos)
        << json;
  }
  // A shard cannot split what is decided in replicate order; H needs --adaptive.
  std::vector<std::string> shard = RunArgs(folder, "s", "1", "independent");
  shard.insert(shard.end(), {"--shard", "1/2"});
  EXPECT_EQ(Halvorn(shard, TestHost(folder)).status, 2);
  const auto noAdaptive = Halvorn({"run", "--input", "x", "--output", folder / "x", "--sequences", "5", "--length",
                                   "100", "--recombination", "0", "--replicates", "10", "--exceedances", "3"},
                                  TestHost(folder));
  EXPECT_EQ(noAdaptive.status, 2);
  EXPECT_NE(noAdaptive.err.find("give --adaptive too"), std::string::npos) << noAdaptive.err;
}

const std::string kGenes = kExamples + "/scan";

std::vector<std::string> ScanArgs(std::vector<std::string> more) {
  std::vector<std::string> args = {"scan",   kGenes, "--outgroup",   "sp2_out", "--recombination", "0,3",
                                   "--seed", "5",    "--replicates", "20000",   "--adaptive",      "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(AdaptiveRun, ScanThreadsShardsAndResumeGiveTheWholeScansBytes) {
  TempFolder folder;
  const auto one = Halvorn(ScanArgs({"--threads", "1", "--table", folder / "one.tsv", "--json", folder / "one.json"}),
                           TestHost(folder));
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string table = ReadFile(folder / "one.tsv");
  const std::string json = ReadFile(folder / "one.json");
  EXPECT_NE(json.find("\"adaptive\": {\n      \"exceedances\": 10,\n      \"cap\": 20000\n    }"), std::string::npos);
  // A fixed scan this small would warn; an adaptive one does not.
  EXPECT_EQ(one.err.find("warning"), std::string::npos) << one.err;

  const auto two = Halvorn(ScanArgs({"--threads", "2", "--table", folder / "two.tsv", "--json", folder / "two.json"}),
                           TestHost(folder));
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(ReadFile(folder / "two.tsv"), table);

  std::vector<std::string> merge = {"merge", "--table", folder / "merged.tsv"};
  for (const std::string k : {"1", "2", "3"}) {
    const std::string path = folder / ("shard" + k + ".json");
    const auto shard = Halvorn(ScanArgs({"--shard", k + "/3", "--json", path}), TestHost(folder));
    ASSERT_EQ(shard.status, 0) << shard.err;
    merge.push_back(path);
  }
  const auto merged = Halvorn(merge, TestHost(folder));
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(ReadFile(folder / "merged.tsv"), table);
  // The page draws from a fixed B: refused by the scan and the merge.
  merge.insert(merge.end(), {"--html", folder / "merged.html", "--force"});
  EXPECT_EQ(Halvorn(merge, TestHost(folder)).status, 2);
  EXPECT_EQ(
      Halvorn(ScanArgs({"--html", folder / "one.html", "--table", folder / "three.tsv"}), TestHost(folder)).status, 2);

  // Stopped after two genes, then resumed.
  std::vector<std::string> args = ScanArgs({"--threads", "1", "--table", folder / "part.tsv"});
  const auto stopped = test_support::ScanStoppedAfter(args, TestHost(folder), 2);
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  args.push_back("--resume");
  const auto resumed = Halvorn(args, TestHost(folder));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadFile(folder / "part.tsv"), table);

  // A fixed B too small for the genes warns once, naming --adaptive.
  const auto fixed = Halvorn({"scan", kGenes, "--outgroup", "sp2_out", "--recombination", "0", "--seed", "5",
                              "--replicates", "20", "--quiet", "--table", folder / "fixed.tsv"},
                             TestHost(folder));
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  const std::size_t warning = fixed.err.find("warning: with 20 replicates");
  ASSERT_NE(warning, std::string::npos) << fixed.err;
  EXPECT_EQ(fixed.err.find("warning", warning + 1), std::string::npos) << fixed.err;
  EXPECT_NE(fixed.err.find("--adaptive"), std::string::npos);
}

TEST(AdaptiveProgress, TheLineCountsTheReplicatesDrawnWhenTheirTotalIsUnknown) {
  EXPECT_EQ(ScanProgressLine(12, 40, 3400.4, 72.0, 81234),
            "12 of 40 genes, 81234 replicates drawn, 3400 replicates/s, 1:12 spent");
  EXPECT_EQ(ScanProgressLine(12, 40, 3400.4, 72.0), "12 of 40 genes, 3400 replicates/s, 1:12 spent");
}

// A run's parameter that stops long before its cap: no bar stuck at 0 of the
// cap, but the replicates drawn and their rate, and its line ends with the
// replicates it used.
TEST(AdaptiveProgress, ARunsLineEndsWithTheReplicatesAParameterUsed) {
  EXPECT_EQ(AdaptiveProgressLine(1, 2, 5.0, 117, 100000, 2.0),
            "R 1/2 (5) 117 replicates (adaptive, at most 100000), 59 replicates/s  0:02 elapsed");
  RunParameters params;
  params.NumRecomb = 2;
  params.RecombArray[1] = 0.0;
  params.RecombArray[2] = 5.0;
  params.NumReps = 100000;
  double now = 0.0;
  std::ostringstream err;
  TerminalProgress progress(
      err, params, [&now] { return now; }, true, true);
  for (int r = 1; r <= 2; ++r) {
    progress.ParameterStarted(r);
    for (LongInt k = 1; k <= 117 * r; ++k) {
      now += 0.001;
      progress.ReplicateDone(r, k);
    }
    progress.ParameterDone(r);
  }
  const std::string text = err.str();
  EXPECT_EQ(text.find("0/100000"), std::string::npos) << text;
  EXPECT_NE(text.find("R 1/2 (0) 117 replicates (adaptive, at most 100000), 1000 replicates/s  0:00 elapsed\x1b[K\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("R 2/2 (5) 234 replicates (adaptive, at most 100000)"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\x1b[K\n")) << text;
}

TEST(FdrStopping, ClopperPearsonBoundsMatchTheirKnownValues) {
  struct Case {
    LongInt k, b;
    long double alpha, lower, upper;
  };
  const std::vector<Case> cases = {
      {5, 10, 0.05L, 0.18708602844739855L, 0.8129139715526015L},
      {0, 100, 0.01L, 0.0L, 0.05160402962410404L},  // 1 - (alpha / 2)^(1 / b)
      {3, 1000, 1e-6L, 1.448915096477157e-05L, 0.021937562897516236L},
      {10, 60000, 1e-3L, 4.4986247297617245e-05L, 0.0004208724798788302L},
      {7, 7, 0.01L, 0.4691172785435415L, 1.0L},  // (alpha / 2)^(1 / b) below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " of " + std::to_string(c.b));
    const PBounds bounds = ClopperPearson(c.k, c.b, c.alpha);
    EXPECT_NEAR(static_cast<double>(bounds.lower), static_cast<double>(c.lower), 1e-9 * static_cast<double>(c.lower));
    EXPECT_NEAR(static_cast<double>(bounds.upper), static_cast<double>(c.upper), 1e-9 * static_cast<double>(c.upper));
  }
  const PBounds none = ClopperPearson(0, 0, 0.01L);
  EXPECT_EQ(none.lower, 0.0L);
  EXPECT_EQ(none.upper, 1.0L);
}

TEST(FdrStopping, GenesAreRejectedNotRejectedOrUndecidedOnTheirCounts) {
  // Each gene's (k, b) per recombination parameter; its bounds are the
  // largest over them, as a gene's P is the largest P.
  using Counts = std::vector<std::pair<LongInt, LongInt>>;
  const std::vector<std::optional<Counts>> genes = {
      Counts{{0, 20000}, {2, 20000}},  // [1.6e-6, 6.0e-4]
      Counts{{10, 20}},                // [0.163, 0.837]
      Counts{{20, 1000}},              // [0.0085, 0.039]
      Counts{{10, 60000}},             // [4.5e-5, 4.2e-4]
      Counts{{10, 30}},                // [0.101, 0.645]
      std::nullopt,                    // no P for this test: takes no part, m = 5
  };
  std::vector<std::optional<PBounds>> bounds(genes.size());
  for (std::size_t g = 0; g < genes.size(); ++g) {
    if (!genes[g]) continue;
    bounds[g] = PBounds{0.0L, 0.0L};
    for (const auto& [k, b] : *genes[g]) {
      const PBounds one = ClopperPearson(k, b, 1e-3L);
      bounds[g]->lower = std::max(bounds[g]->lower, one.lower);
      bounds[g]->upper = std::max(bounds[g]->upper, one.upper);
    }
  }
  using D = FdrDecision;
  struct Case {
    double q;
    std::vector<std::optional<FdrDecision>> expected;
  };
  const std::vector<Case> cases = {
      // Upper bounds rejected at ranks 1 and 2 (0.01, 0.02); the lower bound
      // 0.0085 of the third passes its 0.03, its upper bound 0.039 does not.
      {0.05, {D::kRejected, D::kNotRejected, D::kUndecided, D::kRejected, D::kNotRejected, std::nullopt}},
      // At 0.01 the third's lower bound fails its 0.006 too.
      {0.01, {D::kRejected, D::kNotRejected, D::kNotRejected, D::kRejected, D::kNotRejected, std::nullopt}},
      // At 0.7 every lower bound passes (0.163 <= 0.7 at rank 5), the upper
      // bounds up to rank 3 (0.039 <= 0.42) but not 0.645 at rank 4 (0.56).
      {0.7, {D::kRejected, D::kUndecided, D::kRejected, D::kRejected, D::kUndecided, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Q = " + std::to_string(c.q));
    EXPECT_EQ(ClassifyByBounds(bounds, c.q), c.expected);
  }
  // Benjamini-Hochberg steps up: three P-values of 0.04 are all rejected at
  // 0.05 although the smallest is above 0.05 / 3.
  EXPECT_EQ(BenjaminiHochbergRejects({0.04L, 0.04L, 0.04L}, 0.05), std::vector<bool>(3, true));
  // m counts only the genes with a P-value: 0.02 <= 0.05 x 1 / 2.
  EXPECT_EQ(BenjaminiHochbergRejects({0.02L, 0.2L, std::nullopt}, 0.05), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(FdrCheckpoints(1000), (std::vector<LongInt>{100, 200, 400, 800, 1000}));
  EXPECT_EQ(FdrCheckpoints(400), (std::vector<LongInt>{100, 200, 400}));
  EXPECT_EQ(FdrCheckpoints(30), (std::vector<LongInt>{30}));
}

TEST(FdrStopping, ARunContinuedInRoundsDrawsWhatOneRunDraws) {
  const RunCase c;
  for (const LongInt exceedances : {LongInt{3}, LongInt{1000}}) {
    SCOPED_TRACE("H = " + std::to_string(exceedances));
    const AdaptiveRecord whole = RunAdaptive(c, 1, StreamMode::kOneStream, exceedances);
    RunSettings settings;
    settings.seed = 11;
    settings.exceedances = exceedances;
    auto engine = MakeFastSimulator();
    RunObserver quiet;
    std::vector<ParameterProgress> progress(static_cast<std::size_t>(c.params.NumRecomb));
    for (const LongInt target : {LongInt{1}, LongInt{30}, LongInt{31}, LongInt{100}, c.params.NumReps}) {
      ASSERT_TRUE(ContinueSignificance(c.params, c.observed, c.stats, *engine, quiet, settings, progress, target, {}));
    }
    for (int r = 1; r <= c.params.NumRecomb; ++r) {
      const ParameterProgress& at = progress[static_cast<std::size_t>(r - 1)];
      EXPECT_TRUE(at.done);
      for (const HeterogeneityTest test : kTests) {
        EXPECT_EQ(at.k[TestIndex(test)], whole.counts.Tail(test, r)) << TestName(test);
        EXPECT_EQ(at.b[TestIndex(test)], whole.counts.Used(test, r)) << TestName(test);
      }
      EXPECT_EQ(at.drawn, Drawn(whole, r));
    }
  }
  // A held test counts nothing more, and once every test is held or at H
  // the parameter draws no more.
  RunSettings settings;
  settings.seed = 11;
  settings.exceedances = 1000;
  auto engine = MakeFastSimulator();
  RunObserver quiet;
  std::vector<ParameterProgress> progress(static_cast<std::size_t>(c.params.NumRecomb));
  ASSERT_TRUE(ContinueSignificance(c.params, c.observed, c.stats, *engine, quiet, settings, progress, 50, {}));
  const HeldTests held = {true, false, true, true};
  ASSERT_TRUE(ContinueSignificance(c.params, c.observed, c.stats, *engine, quiet, settings, progress, 120, held));
  EXPECT_EQ(progress[0].b[TestIndex(HeterogeneityTest::kKs)], 50);
  EXPECT_EQ(progress[0].b[TestIndex(HeterogeneityTest::kRuns)], 120);
  ASSERT_TRUE(ContinueSignificance(c.params, c.observed, c.stats, *engine, quiet, settings, progress, 200,
                                   {true, true, true, true}));
  EXPECT_EQ(progress[0].drawn, 120);
  EXPECT_TRUE(progress[0].done);
}

std::vector<std::string> FdrScanArgs(std::vector<std::string> more) {
  return ScanArgs([&more] {
    std::vector<std::string> args = {"--fdr", "0.05"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }());
}

TEST(FdrStopping, AScanWritesTheSameBytesOnOneAndTwoThreadsAndWhenResumed) {
  TempFolder folder;
  const auto one = Halvorn(
      FdrScanArgs({"--threads", "1", "--table", folder / "one.tsv", "--json", folder / "one.json"}), TestHost(folder));
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string table = ReadFile(folder / "one.tsv");
  const std::string json = ReadFile(folder / "one.json");
  // The JSON files differ in their command lines alone.
  const auto withoutCommandLine = [](const std::string& text) {
    nlohmann::json parsed = nlohmann::json::parse(text);
    parsed.erase("command_line");
    return parsed.dump();
  };
  const auto two = Halvorn(
      FdrScanArgs({"--threads", "2", "--table", folder / "two.tsv", "--json", folder / "two.json"}), TestHost(folder));
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(ReadFile(folder / "two.tsv"), table);
  EXPECT_EQ(withoutCommandLine(ReadFile(folder / "two.json")), withoutCommandLine(json));

  // The decisions close the table; the JSON holds Q and each gene's decisions.
  const std::string header = table.substr(0, table.find('\n'));
  EXPECT_TRUE(header.ends_with("\tselected_ingroup\tchrom\tstart\tend\tfdr_max_g\tfdr_runs\tfdr_ks\tfdr_avg_g"))
      << header;
  const auto record = nlohmann::json::parse(json);
  EXPECT_EQ(record.at("settings").at("fdr").at("q"), 0.05);
  EXPECT_EQ(record.at("settings").at("fdr").at("checkpoints").front(), 100);
  EXPECT_EQ(record.at("settings").at("fdr").at("checkpoints").back(), 20000);
  std::size_t decided = 0;
  for (const auto& gene : record.at("genes")) {
    if (!gene.at("skipped").is_null()) {
      EXPECT_FALSE(gene.contains("fdr"));
      continue;
    }
    const std::string runs = gene.at("fdr").at("runs");
    EXPECT_TRUE(runs == "rejected" || runs == "not_rejected" || runs == "undecided") << runs;
    decided += runs != "undecided" ? 1 : 0;
  }
  EXPECT_GT(decided, 0U);
  EXPECT_NE(one.out.find("Decided at FDR 0.05, rejected (undecided): max_g "), std::string::npos) << one.out;
  // Without --fdr the table has no decisions.
  const auto plain = Halvorn(ScanArgs({"--table", folder / "plain.tsv"}), TestHost(folder));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(ReadFile(folder / "plain.tsv").find("fdr_"), std::string::npos);

  // Stopped in its rounds, then resumed: run again, the same bytes.
  std::vector<std::string> args = FdrScanArgs({"--threads", "1", "--table", folder / "part.tsv"});
  const auto stopped = test_support::ScanStoppedAfter(args, TestHost(folder), 7);
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  args.push_back("--resume");
  const auto resumed = Halvorn(args, TestHost(folder));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadFile(folder / "part.tsv"), table);
}

TEST(FdrStopping, UsageErrorsSayWhatFdrNeeds) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"scan", kGenes, "--outgroup", "sp2_out", "--recombination", "0", "--replicates", "100", "--fdr", "0.05",
        "--table", folder / "a.tsv"},
       "give --adaptive too"},
      {ScanArgs({"--fdr", "0", "--table", folder / "b.tsv"}), "0 < Q < 1"},
      {ScanArgs({"--fdr", "1", "--table", folder / "c.tsv"}), "0 < Q < 1"},
      {ScanArgs({"--fdr", "five", "--table", folder / "d.tsv"}), "0 < Q < 1"},
      {FdrScanArgs({"--shard", "1/2", "--json", folder / "e.json"}), "without --shard"},
      {FdrScanArgs({"--reports-dir", folder / "reports", "--table", folder / "f.tsv"}), "--reports-dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto result = Halvorn(c.args, TestHost(folder));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace halvorn
