// Files a scan writes beside its table: never written through a symbolic
// link, one scan at a time per journal, no output at the journal's path,
// and no part file left behind.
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
  const std::string table = ReadFile(folder / "t.tsv");
  std::filesystem::remove(folder / "t.tsv");
  ASSERT_EQ(Halvorn(args, TestHost(folder)).status, 0);
  EXPECT_EQ(ReadFile(folder / "t.tsv"), table);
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
