// One gene's run split into shards of its independent streams' blocks
// (run --streams independent --shard K/N) and joined by `halvorn merge`:
// the same report, table, JSON and page as the run on one machine, and the sets
// of shards and options refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// 110 replicates of two parameters: 5 blocks each (the last of 10), 10 in all.
std::vector<std::string> RunArgs(const TempFolder& folder, std::vector<std::string> more, const std::string& seed = "7",
                                 const std::string& replicates = "110") {
  // Neither a report nor a JSON path is set here; callers add them through more, because a shard
  // must have --json and is refused with --output.
  std::vector<std::string> args = {"run",
                                   "--input",
                                   folder / "example.txt",
                                   "--sequences",
                                   "12",
                                   "--length",
                                   "2400",
                                   "--recombination",
                                   "0,10",
                                   "--replicates",
                                   replicates,
                                   "--seed",
                                   seed,
                                   "--streams",
                                   "independent",
                                   "--graph",
                                   "12",
                                   "--graph",
                                   "best",
                                   "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every test works in one temporary folder that holds the example input. RunShards writes the
// shard records there and Merge joins them, both through the same command line a user would call.
class RunShardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "example.txt", ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"));
  }

  // Runs shards 1..n into prefix.K.json; returns their paths.
  std::vector<std::string> RunShards(std::size_t n, const std::string& prefix, std::vector<std::string> more = {},
                                     const std::string& seed = "7", const std::string& replicates = "110") {
    // Shard K ends up at index K - 1, which the tests rely on when they pick or swap single
    // shards.
    std::vector<std::string> paths;
    for (std::size_t k = 1; k <= n; ++k) {
      paths.push_back(folder_ / (prefix + "." + std::to_string(k) + ".json"));
      // Even shards run on two threads and odd ones on one, so a merge that equals the whole run
      // also shows that the thread count does not affect the counts.
      std::vector<std::string> args = {"--shard",   std::to_string(k) + "/" + std::to_string(n),
                                       "--json",    paths.back(),
                                       "--threads", k % 2 == 0 ? "2" : "1"};
      args.insert(args.end(), more.begin(), more.end());
      const auto run = Halvorn(RunArgs(folder_, args, seed, replicates), TestHost(folder_));
      EXPECT_EQ(run.status, 0) << run.err;
    }
    return paths;
  }

  // Takes the shards by value, as it builds the argument list in place: the command, the shard
  // paths, then the options.
  test_support::CommandResult Merge(std::vector<std::string> shards, std::vector<std::string> more) {
    shards.insert(shards.begin(), "merge");
    shards.insert(shards.end(), more.begin(), more.end());
    return Halvorn(shards, TestHost(folder_));
  }

  TempFolder folder_;
};

// The record without the report's path, which names each run's own report.
std::string WithoutReportPath(const std::string& text) {
  // The ordered type keeps the keys in the order they were written, so a comparison of the two
  // texts still notices a changed key order.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  json.erase("report");
  return json.dump(2);
}

TEST_F(RunShardTest, MergedShardsGiveTheReportTableJsonAndPageOfTheWholeRun) {
  const auto whole = Halvorn(
      RunArgs(folder_, {"--output", folder_ / "one.txt", "--table", folder_ / "one.tsv", "--json", folder_ / "one.json",
                        "--html", folder_ / "one.html", "--no-provenance", "--threads", "2"}),
      TestHost(folder_));
  ASSERT_EQ(whole.status, 0) << whole.err;
  // One shard, a few, and more shards than blocks (some shards empty).
  for (const std::size_t n : {1U, 3U, 12U}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string prefix = "shard" + std::to_string(n);
    std::vector<std::string> shards = RunShards(n, prefix, {"--no-provenance"});
    // Handing the shards over in reverse shows that the result does not depend on the order of the
    // arguments.
    std::reverse(shards.begin(), shards.end());
    const auto merge = Merge(shards, {"--output", folder_ / (prefix + ".txt"), "--table", folder_ / (prefix + ".tsv"),
                                      "--json", folder_ / (prefix + ".json"), "--html", folder_ / (prefix + ".html")});
    ASSERT_EQ(merge.status, 0) << merge.err;
    // What the merge prints must match as well, not only the files it writes.
    EXPECT_EQ(merge.out, whole.out);
    EXPECT_EQ(ReadFile(folder_ / (prefix + ".txt")), ReadFile(folder_ / "one.txt"));
    EXPECT_EQ(ReadFile(folder_ / (prefix + ".tsv")), ReadFile(folder_ / "one.tsv"));
    EXPECT_EQ(ReadFile(folder_ / (prefix + ".html")), ReadFile(folder_ / "one.html"));
    const std::string json = ReadFile(folder_ / (prefix + ".json"));
    EXPECT_EQ(WithoutReportPath(json), WithoutReportPath(ReadFile(folder_ / "one.json")));
    // The shards were run without provenance, so the merged record must not add its own.
    EXPECT_EQ(json.find("provenance"), std::string::npos);
  }
  // A shard is a result record of its own blocks, marked as a shard.
  const auto shard = nlohmann::json::parse(ReadFile(folder_ / "shard3.2.json"));
  EXPECT_EQ(shard["shard"], (nlohmann::json{{"k", 2}, {"n", 3}}));
  // Run-wide blocks 1, 4 and 7: blocks 1 and 4 (the last, of 10) of
  // parameter 1, block 2 of parameter 2.
  EXPECT_EQ(shard["results"][0]["completed"], 35);
  EXPECT_EQ(shard["results"][1]["completed"], 25);
  // Both --graph requests, 12 and best, are kept in a shard's record even though it holds only
  // part of the counts.
  EXPECT_EQ(shard["graphs"].size(), 2U);
}

// Under a species history the shards record it, and the merge renders the
// whole run's outputs from it; the history is known by its content, not by
// the path each machine gave, and shards of another history are refused.
TEST_F(RunShardTest, ShardsUnderASpeciesHistoryMergeToTheWholeRun) {
  const std::string history = std::string(HALVORN_EXAMPLES_DIR) + "/bottleneck.yaml";
  WriteFile(folder_ / "copy.yaml", ReadFile(history));
  std::string deeper = ReadFile(history);
  // The length 32 is that of the searched text, so exactly that text is replaced and only the
  // start size changes, from 1000 to 500. If the example no longer contains it, find returns npos
  // and replace throws, which fails the test instead of comparing two equal histories.
  deeper.replace(deeper.find("start_size: 1000, end_time: 2000"), 32, "start_size: 500, end_time: 2000");
  WriteFile(folder_ / "deeper.yaml", deeper);
  // Ends with --demography, so the file name that the lambda appends next becomes its value.
  const std::vector<std::string> model = {"--null-model", "coalescent", "--demography"};
  const auto with = [&](const std::string& file) {
    std::vector<std::string> options = model;
    options.push_back(file);
    options.emplace_back("--no-provenance");
    return options;
  };
  std::vector<std::string> wholeOptions = {"--output", folder_ / "one.txt", "--json", folder_ / "one.json"};
  for (const std::string& option : with(history)) wholeOptions.push_back(option);
  const auto whole = Halvorn(RunArgs(folder_, wholeOptions), TestHost(folder_));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> ofHistory = RunShards(3, "history", with(history));
  const std::vector<std::string> ofCopy = RunShards(3, "copy", with(folder_ / "copy.yaml"));
  const std::vector<std::string> ofDeeper = RunShards(3, "deeper", with(folder_ / "deeper.yaml"));
  // Shards 1 and 2 name the original file and shard 3 the copy, so the merge succeeds only if the
  // path plays no part in the comparison.
  const auto merge = Merge({ofHistory[0], ofHistory[1], ofCopy[2]},
                           {"--output", folder_ / "merged.txt", "--json", folder_ / "merged.json"});
  ASSERT_EQ(merge.status, 0) << merge.err;
  EXPECT_EQ(ReadFile(folder_ / "merged.txt"), ReadFile(folder_ / "one.txt"));
  EXPECT_EQ(WithoutReportPath(ReadFile(folder_ / "merged.json")), WithoutReportPath(ReadFile(folder_ / "one.json")));

  // The numbers 1/3, 2/3 and 3/3 are complete here, which leaves the changed start size as the
  // reason for the refusal.
  const auto refused = Merge({ofHistory[0], ofHistory[1], ofDeeper[2]}, {"--output", folder_ / "refused.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("differ in their species history"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "refused.txt"));
}

TEST_F(RunShardTest, MergedRecordNamesTheMergeWhenTheShardsHaveProvenance) {
  // These shards are run without --no-provenance, unlike those compared with a whole run above.
  const auto merge =
      Merge(RunShards(2, "shard"), {"--output", folder_ / "merged.txt", "--json", folder_ / "merged.json"});
  ASSERT_EQ(merge.status, 0) << merge.err;
  const auto json = nlohmann::json::parse(ReadFile(folder_ / "merged.json"));
  ASSERT_TRUE(json.contains("provenance"));
  EXPECT_EQ(json["provenance"]["command"][1], "merge");
  // Once joined, the record counts as that of a whole run and carries no shard mark.
  EXPECT_FALSE(json.contains("shard"));
}

TEST_F(RunShardTest, MergeRefusesShardsThatDoNotMakeOneWholeRun) {
  const std::vector<std::string> three = RunShards(3, "three");
  const std::vector<std::string> four = RunShards(4, "four");
  // Index 2 is shard 3/3, so in the cases below it fills the place of the proper third shard and
  // differs from it in the seed alone. The next line does the same with 120 replicates.
  const std::string otherSeed = RunShards(3, "seed8", {}, "8")[2];
  const std::string otherReplicates = RunShards(3, "reps", {}, "7", "120")[2];
  const auto whole = Halvorn(RunArgs(folder_, {"--output", folder_ / "whole.txt", "--json", folder_ / "whole.json"}),
                             TestHost(folder_));
  ASSERT_EQ(whole.status, 0) << whole.err;
  // Shard 2's counts named shard 3: other replicates than shard 3's blocks give.
  nlohmann::ordered_json damaged = nlohmann::ordered_json::parse(ReadFile(three[1]));
  // Shard 2 holds 35 replicates of the first parameter, as its blocks include the short one. Shard
  // 3 takes blocks 2, 5 and 8, of which only block 2 belongs to that parameter, so 25 are expected
  // and the merge can tell the false number from the counts.
  damaged["shard"]["k"] = 3;
  WriteFile(folder_ / "damaged.json", damaged.dump(2));
  // Each case spoils one condition of a complete set, and its message must name that condition, so
  // a refusal for some other reason does not pass. The last case has good shards and an option
  // that does not suit them.
  const struct {
    std::vector<std::string> shards;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{three[0], three[2]}, {}, "shard 2/3 is missing"},
      {{three[0], three[1], three[1], three[2]}, {}, "shard 2/3 is given twice"},
      {{three[0], three[1], otherSeed}, {}, "differ in their seed"},
      {{three[0], three[1], otherReplicates}, {}, "differ in their settings"},
      {{three[0], three[1], four[2]}, {}, "differ in their shard count N"},
      {{three[0], three[1], folder_ / "damaged.json"}, {}, "shard 3/3 (" + folder_ / "damaged.json" + ") holds 35"},
      {{three[0], three[1], folder_ / "whole.json"}, {}, "the record of a whole run, not of a shard"},
      {{three[0], three[1], folder_ / "none.json"}, {}, "none.json"},
      {three, {"--figures-dir", folder_ / "figures"}, "--figures-dir draws a scan's figures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Both outputs are requested each time, so the checks below can show that a refused merge
    // leaves neither behind.
    std::vector<std::string> options = {"--output", folder_ / "merged.txt", "--table", folder_ / "merged.tsv"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const auto merge = Merge(c.shards, options);
    EXPECT_EQ(merge.status, 2);
    EXPECT_NE(merge.err.find(c.message), std::string::npos) << merge.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "merged.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "merged.tsv"));
  }
  // The shards are complete here; only the missing --output causes the refusal.
  const auto noReport = Merge(three, {"--table", folder_ / "merged.tsv"});
  EXPECT_EQ(noReport.status, 2);
  EXPECT_NE(noReport.err.find("give --output PATH"), std::string::npos) << noReport.err;
}

TEST_F(RunShardTest, RunRefusesAShardItCannotWriteAsOne) {
  const std::string json = folder_ / "shard.json";
  // K must lie between 1 and N, so 0/2 and 3/2 fall just outside at either end. The other cases
  // leave out something a shard needs or ask for an output that only the merge writes.
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--shard", "1/2", "--json", json, "--streams", "one"}, "give --streams independent"},
      {{"--shard", "0/2", "--json", json}, "--shard got '0/2'"},
      {{"--shard", "3/2", "--json", json}, "--shard got '3/2'"},
      {{"--shard", "1/2"}, "give --json PATH"},
      {{"--shard", "1/2", "--json", json, "--output", folder_ / "report.txt"},
       "--output is written by 'halvorn merge'"},
      {{"--shard", "1/2", "--json", json, "--table", folder_ / "table.tsv"}, "--table is written by 'halvorn merge'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = RunArgs(folder_, c.options);
    // --streams one replaces the independent streams the arguments start with.
    const auto one = std::find(c.options.begin(), c.options.end(), "one");
    if (one != c.options.end()) {
      // Removes two neighbouring entries, --streams and its value independent. Both searches run
      // before the erase, so they see the same list, and the pair added by the case, --streams
      // one, stays as the only choice.
      args.erase(std::find(args.begin(), args.end(), "independent") - 1,
                 std::find(args.begin(), args.end(), "independent") + 1);
    }
    const auto run = Halvorn(args, TestHost(folder_));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // All cases share this path, so a record written by any refused run would be noticed.
    EXPECT_FALSE(std::filesystem::exists(json));
  }
}

}  // namespace
}  // namespace halvorn
