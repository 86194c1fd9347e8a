// Files a scan writes beside its table: never written through a symbolic
// link, one scan at a time per journal, no output at the journal's path,
// and no part file left behind.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_command.h"
#include "command_harness.h"
#include "scan_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

const std::string kGenes = std::string(HALVORN_EXAMPLES_DIR) + "/scan";

std::vector<std::string> ScanArgs(const TempFolder& folder, std::vector<std::string> more) {
  std::vector<std::string> args = {"scan",          kGenes, "--outgroup", "sp2_out", "--recombination", "0,3",
                                   "--replicates",  "20",   "--seed",     "5",       "--quiet",         "--table",
                                   folder / "t.tsv"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(SafeWrites, SideFilesAreNeverWrittenThroughALink) {
  TempFolder folder;
  const std::string victim = folder / "victim.txt";
  WriteFile(victim, "keep me\n");
  std::filesystem::create_directory(folder / "rep");
  // A link planted at a report's part file.
  ASSERT_EQ(::symlink("../victim.txt", (folder / "rep/adh.report.txt.part").c_str()), 0);
  const auto scan = Halvorn(ScanArgs(folder, {"--reports-dir", folder / "rep"}), TestHost(folder));
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(ReadFile(victim), "keep me\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "rep/adh.report.txt")));
  for (const auto& entry : std::filesystem::directory_iterator(folder / "rep")) {
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
  }
  // A dangling link at the journal's path: refused, its target never made.
  ASSERT_EQ(::symlink("made.txt", (folder / "u.tsv.journal").c_str()), 0);
  const auto dangling = Halvorn({"scan", kGenes, "--outgroup", "sp2_out", "--recombination", "0", "--replicates", "5",
                                 "--quiet", "--table", folder / "u.tsv"},
                                TestHost(folder));
  EXPECT_EQ(dangling.status, 217) << dangling.err;
  EXPECT_NE(dangling.err.find("symbolic link"), std::string::npos) << dangling.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "made.txt"));
}

TEST(SafeWrites, ASecondScanOnOneJournalIsRefusedAtOnce) {
  TempFolder folder;
  test_support::CommandResult second;
  HostEnvironment host = TestHost(folder);
  ScanHooks hooks;
  hooks.afterGeneRun = [&](std::size_t finished) {
    if (finished == 1) second = Halvorn(ScanArgs(folder, {"--force", "--threads", "1"}), TestHost(folder));
  };
  std::vector<std::string> args = ScanArgs(folder, {"--threads", "1"});
  const auto first = test_support::ScanWithHooks(args, host, hooks);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 217) << second.err;
  EXPECT_NE(second.err.find("in use by another scan"), std::string::npos) << second.err;
  // The refused scan made nothing: no temporary table beside the real one.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
  const std::string table = ReadFile(folder / "t.tsv");
  std::filesystem::remove(folder / "t.tsv");
  ASSERT_EQ(Halvorn(args, TestHost(folder)).status, 0);
  EXPECT_EQ(ReadFile(folder / "t.tsv"), table);
}

// A report that cannot be written whole (the disk fills in its middle; here
// the file-size limit makes its writes fail as a full disk would) stops the
// scan with no part file left, the reports before it and the journal kept;
// --resume then writes every report and the table the scan never stopped
// would have written.
TEST(SafeWrites, AReportCutShortByAFullDiskLeavesNoPart) {
  TempFolder folder;
  const std::vector<std::string> args = ScanArgs(folder, {"--threads", "1", "--reports-dir", folder / "rep"});
  TempFolder elsewhere;
  const auto whole = Halvorn(ScanArgs(elsewhere, {}), TestHost(elsewhere));
  ASSERT_EQ(whole.status, 0) << whole.err;

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ScanHooks hooks;
  // After the second tested gene's run, before its report: no file may grow past 300 bytes.
  hooks.afterGeneRun = [&saved](std::size_t finished) {
    if (finished != 2) return;
    rlimit small = saved;
    small.rlim_cur = 300;
    ::setrlimit(RLIMIT_FSIZE, &small);
  };
  const auto cut = test_support::ScanWithHooks(args, TestHost(folder), hooks);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(cut.status, 217) << cut.err;
  EXPECT_NE(cut.err.find("File too large"), std::string::npos) << cut.err;
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "rep")) {
    reports.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(reports.size(), 1u) << cut.err;
  EXPECT_TRUE(reports.front().ends_with(".report.txt")) << reports.front();
  EXPECT_FALSE(std::filesystem::exists(folder / "t.tsv"));
  EXPECT_TRUE(std::filesystem::exists(folder / "t.tsv.journal"));

  std::vector<std::string> resume = args;
  resume.push_back("--resume");
  const auto resumed = Halvorn(resume, TestHost(folder));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "rep"), {}), 6);
  EXPECT_EQ(ReadFile(folder / "t.tsv"), ReadFile(elsewhere / "t.tsv"));
}

TEST(SafeWrites, NoOutputMayBeTheJournal) {
  TempFolder folder;
  for (const std::string option : {"--html", "--json"}) {
    for (const std::string& path : {folder / "t.tsv.journal", folder / "./t.tsv.journal"}) {
      SCOPED_TRACE(option + " " + path);
      const auto scan = Halvorn(ScanArgs(folder, {option, path}), TestHost(folder));
      EXPECT_EQ(scan.status, 2) << scan.err;
      EXPECT_NE(scan.err.find("journal"), std::string::npos) << scan.err;
    }
  }
}

}  // namespace
}  // namespace halvorn
