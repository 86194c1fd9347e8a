// `halvorn run` under a stop request and with odd sites files: the report
// keeps the sections finished before the stop and the exit status says
// which signal; warnings go to standard error, or refuse the run under
// --strict before any file is made.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "command_harness.h"
#include "common/stop_source.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

std::vector<std::string> RunArgs(const TempFolder& folder, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {
      "run",      "--input", folder / "data.txt", "--output", folder / "r.txt", "--sequences", "8",
      "--length", "500",     "--recombination",   "0,4",      "--replicates",   "50",          "--seed",
      "5"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(CommandLineSafetyTest, AStopRequestKeepsTheFinishedSectionsAndGivesTheSignalsStatus) {
  TempFolder folder;
  WriteFile(folder / "data.txt", test_support::AlternatingInput(30));
  const auto whole = Halvorn(RunArgs(folder, {"--graph", "10"}), TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string complete = ReadFile(folder / "r.txt");
  std::filesystem::remove(folder / "r.txt");

  StopSource stop;
  stop.Request(SIGTERM);
  HostEnvironment host = TestHost(folder);
  host.stop = &stop;
  const auto stopped = Halvorn(RunArgs(folder, {"--graph", "10"}), host);
  EXPECT_EQ(stopped.status, 128 + SIGTERM);
  EXPECT_NE(stopped.err.find("Halvorn stopped: interrupted (SIGTERM)"), std::string::npos) << stopped.err;
  // Only the observed report was finished: the run stopped before its first replicate.
  const std::string kept = ReadFile(folder / "r.txt");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(complete.rfind(kept, 0), 0u);
  EXPECT_EQ(kept.find("Number of replicate simulations"), std::string::npos);
}

TEST(CommandLineSafetyTest, WarningsGoToStandardErrorAndStrictRefusesTheRun) {
  TempFolder folder;
  // Positions out of order, and one beyond the length of 500.
  WriteFile(folder / "data.txt", "odd gene\n6\n10 P\n30 F\n20 P\n40 F\n50 P\n600 F\n");
  const auto warned = Halvorn(RunArgs(folder), TestHost(folder));
  ASSERT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.err.find("warning: the input file"), std::string::npos) << warned.err;
  EXPECT_NE(warned.err.find("30"), std::string::npos) << warned.err;
  EXPECT_NE(warned.err.find("600"), std::string::npos) << warned.err;
  EXPECT_EQ(warned.out.find("warning"), std::string::npos);

  std::filesystem::remove(folder / "r.txt");
  const auto strict = Halvorn(RunArgs(folder, {"--strict"}), TestHost(folder));
  EXPECT_EQ(strict.status, 2);
  EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "r.txt"));
}

}  // namespace
}  // namespace halvorn

namespace halvorn {
namespace {

// Threads never change a byte; independent streams change the replicates,
// say so in the report, and still give the same bytes on any thread count.
TEST(CommandLineThreadsTest, ThreadsKeepTheBytesAndIndependentStreamsAreNamed) {
  using test_support::Halvorn;
  using test_support::ReadFile;
  using test_support::TempFolder;
  using test_support::TestHost;
  TempFolder folder;
  test_support::WriteFile(folder / "data.txt", test_support::AlternatingInput(40));
  const auto runWith = [&](const std::string& report, std::vector<std::string> more) {
    std::vector<std::string> args = {
        "run",      "--input", folder / "data.txt", "--output", folder / report, "--sequences", "6",
        "--length", "800",     "--recombination",   "0,3",      "--replicates",  "120",         "--seed",
        "11"};
    args.insert(args.end(), more.begin(), more.end());
    return Halvorn(args, TestHost(folder));
  };
  const auto one = runWith("t1.txt", {"--threads", "1", "--graph", "12"});
  const auto three = runWith("t3.txt", {"--threads", "3", "--graph", "12"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(ReadFile(folder / "t1.txt"), ReadFile(folder / "t3.txt"));
  EXPECT_EQ(one.out, three.out);

  const auto indieOne = runWith("i1.txt", {"--threads", "1", "--streams", "independent"});
  const auto indieThree = runWith("i3.txt", {"--threads", "3", "--streams", "independent"});
  ASSERT_EQ(indieOne.status, 0) << indieOne.err;
  ASSERT_EQ(indieThree.status, 0) << indieThree.err;
  const std::string indie = ReadFile(folder / "i1.txt");
  EXPECT_EQ(indie, ReadFile(folder / "i3.txt"));
  EXPECT_NE(indie.find("independent streams"), std::string::npos);
  EXPECT_NE(indie, ReadFile(folder / "t1.txt"));

  for (const auto& [option, value] :
       {std::pair{"--threads", "0"}, std::pair{"--threads", "2x"}, std::pair{"--streams", "many"}}) {
    const auto bad = runWith("bad.txt", {option, value});
    EXPECT_EQ(bad.status, 2) << option << " " << value;
    EXPECT_NE(bad.err.find(option), std::string::npos) << bad.err;
  }
}

}  // namespace
}  // namespace halvorn
