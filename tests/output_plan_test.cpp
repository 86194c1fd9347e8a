// The output layer: every output of `halvorn run` and `halvorn sites` checked
// before any work starts, under every spelling, and written so that two
// writers never lose or mix a file.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/halvorn_main.h"
#include "command_harness.h"
#include "common/errors.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::FilesIn;
using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

std::string ExampleInput() { return ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"); }

// Every file under a folder (following no links) with its bytes, or the link's target.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  // By default this iterator does not descend into linked folders. That matters because the
  // fixture's "here" points back to the folder that holds it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    // The link test has to come first: is_regular_file follows links, so a link to a file would
    // otherwise be recorded by the bytes of its target, and replacing the link by an equal file
    // would go unnoticed.
    if (entry.is_symlink()) {
      files[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[path] = ReadFile(path);
    } else {
      files[path] = "(other)";
    }
  }
  return files;
}

// Runs in the test's folder, so relative spellings resolve there; back again after.
class WorkingFolder {
 public:
  // The old folder is stored in the initializer, before the change, so that the destructor has
  // somewhere to return to. An object declared after its temporary folder is destroyed first, so
  // the process has left the folder by the time that folder goes.
  explicit WorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // A copy would change the working folder back a second time, at whatever moment it happened to
  // be destroyed.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Gives each test a fresh folder with a valid input, a file that must survive, a subfolder, a link
// to the folder itself and a link whose target does not exist. The tests name these by relative
// paths, so they enter the folder with WorkingFolder before running a command.
class OutputPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "example.txt", ExampleInput());
    WriteFile(folder_ / "existing.txt", "keep");
    std::filesystem::create_directory(folder_ / "d");
    // Through this link "here/r.txt" and "r.txt" are one file under two spellings, which comparing
    // the path texts alone would not show.
    std::filesystem::create_directory_symlink(folder_.Path(), folder_ / "here");
    std::filesystem::create_symlink(folder_ / "nowhere.txt", folder_ / "dangling.txt");
  }

  // Builds a small complete run to which a test adds only its outputs. Graph 3 is already
  // requested, so a case that adds "--graph 5" asks for two graphs.
  static std::vector<std::string> Run(const std::vector<std::string>& outputs) {
    std::vector<std::string> args = {"run",  "--input",         "example.txt", "--sequences",  "12", "--length",
                                     "2400", "--recombination", "0,2.5",       "--replicates", "20", "--seed",
                                     "7",    "--graph",         "3",           "--quiet"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    return args;
  }

  TempFolder folder_;
};

TEST_F(OutputPlanTest, CollisionsAndUnusablePathsAreRefusedBeforeAnyFileIsTouched) {
  const std::string absolute = folder_.Path();
  // One character more than a single file name may have.
  const std::string tooLongName(NAME_MAX + 1, 'n');
  // Grown in pieces of nine characters, so each folder name is short and only the length of the
  // whole path is at fault. PATH_MAX counts the terminating null, so a text of that length is
  // already too long.
  std::string tooLongPath = absolute;
  while (tooLongPath.size() < PATH_MAX) tooLongPath += "/abcdefgh";
  struct Case {
    const char* label;
    std::vector<std::string> outputs;
    std::string fragment;
  };
  // With graphs 3 and 5, the figure f.svg is written as f.w3.svg and f.w5.svg, and it is these
  // derived names that must not meet another output. The cases that carry --force show that it
  // permits replacing an existing file, but not writing over the input, a folder or a device.
  const std::vector<Case> cases = {
      {"report and table, ./",
       {"--output", "r.txt", "--table", "./r.txt"},
       "--table got './r.txt'; it takes a file other than the one --output names (r.txt)"},
      {"table and JSON, ./", {"--output", "r.txt", "--table", "t.tsv", "--json", "./t.tsv"}, "--json got './t.tsv'"},
      {"report and figure", {"--output", "r.svg", "--figure", "./r.svg"}, "--figure got './r.svg'"},
      {"figure's .wN name and JSON",
       {"--output", "r.txt", "--graph", "5", "--figure", "f.svg", "--json", "f.w3.svg"},
       "--figure got 'f.w3.svg'; it takes a file other than the one --json names (f.w3.svg)"},
      {"null figure and figure",
       {"--output", "r.txt", "--graph", "5", "--figure", "f.svg", "--null-figure", "f.w5.svg"},
       "--null-figure got"},
      {"d/../", {"--output", "r.txt", "--table", "d/../r.txt"}, "--table got 'd/../r.txt'"},
      {"absolute and relative", {"--output", "r.txt", "--json", absolute + "/r.txt"}, "--json got '" + absolute},
      {"a linked folder", {"--output", "r.txt", "--table", "here/r.txt"}, "--table got 'here/r.txt'"},
      {"the input as a table",
       {"--output", "r.txt", "--table", "./example.txt", "--force"},
       "a file other than the input file"},
      {"a folder",
       {"--output", "d", "--force"},
       "--output got 'd'; it takes the path of a file to write; d is a folder"},
      {"a folder with a slash", {"--output", "d/", "--force"}, "is a folder"},
      {"a device", {"--output", "/dev/null", "--force"}, "/dev/null is not a regular file but a device"},
      {"an existing file",
       {"--output", "r.txt", "--table", "existing.txt"},
       "--table got 'existing.txt'; it takes a file that does not exist yet, or --force"},
      {"a dangling link",
       {"--output", "dangling.txt"},
       "dangling.txt is a symbolic link to a file that does not exist"},
      {"a missing folder",
       {"--output", "nodir/r.txt"},
       "--output got 'nodir/r.txt'; it takes a file in a folder that exists (nodir: No such file"},
      {"a missing folder for the table",
       {"--output", "r.txt", "--table", "nosuch/t.tsv"},
       "--table got 'nosuch/t.tsv'"},
      {"a name too long", {"--output", tooLongName}, "whose names have at most"},
      {"a path too long", {"--output", tooLongPath}, "a path shorter than"},
      {"an empty path", {"--output", ""}, "--output got ''"},
  };
  const WorkingFolder inside(folder_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken anew for each case and compared after the run, so a file created, changed or removed
    // by a refused command shows up under that case's label.
    const auto before = Snapshot(folder_.Path());
    const auto run = Halvorn(Run(c.outputs), TestHost(folder_));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // refused before the run began
    EXPECT_EQ(Snapshot(folder_.Path()), before);
  }
}

// One output in a folder without write access must stop the whole command, including the report
// whose own path is usable.
TEST_F(OutputPlanTest, AFolderThatCannotBeWrittenIsRefused) {
  // Tests run as root, for whom permission bits do not refuse a write: a
  // read-only bind mount does, where the test may mount one.
  std::filesystem::create_directory(folder_ / "ro");
  std::filesystem::permissions(folder_ / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  bool mounted = false;
  // Access still granted after the write bit was taken away means that the permission bits do not
  // bind this user. For an ordinary user the call fails, and the mount is not needed.
  if (::access((folder_ / "ro").c_str(), W_OK) == 0) {
    // Two calls are needed because Linux ignores the read-only flag while a bind mount is being
    // made; it takes effect only in the remount that follows.
    mounted = ::mount((folder_ / "ro").c_str(), (folder_ / "ro").c_str(), nullptr, MS_BIND, nullptr) == 0 &&
              ::mount(nullptr, (folder_ / "ro").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted || ::access((folder_ / "ro").c_str(), W_OK) == 0) {
      if (mounted) ::umount((folder_ / "ro").c_str());
      std::filesystem::permissions(folder_ / "ro", std::filesystem::perms::owner_all);
      GTEST_SKIP() << "running as root without a read-only mount: every folder can be written";
    }
  }
  const WorkingFolder inside(folder_.Path());
  const auto run = Halvorn(Run({"--output", "r.txt", "--json", "ro/r.json"}), TestHost(folder_));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--json got 'ro/r.json'; it takes a file in a folder Halvorn can write to (ro: "),
            std::string::npos)
      << run.err;
  // The report comes first on the command line and could have been created, so its absence shows
  // that all outputs are checked before one is opened.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "r.txt"));
  // Unmounting has to come before the permissions are restored, because a read-only mount refuses
  // a change of mode as well.
  if (mounted) ::umount((folder_ / "ro").c_str());
  std::filesystem::permissions(folder_ / "ro", std::filesystem::perms::owner_all);
}

// The alignment is a valid one with the outgroup present, so the output path is what each case
// puts to the test. Here the input is a positional argument, and the message calls it the
// alignment file.
TEST_F(OutputPlanTest, SitesOutputsFollowTheSameRules) {
  WriteFile(folder_ / "gene.fa", ">out\nACGTACGTAC\n>a\nACGTACGTAC\n>b\nACTTACGTAC\n");
  struct Case {
    std::string output;
    bool force;
    std::string fragment;
  };
  const std::vector<Case> cases = {
      {"/dev/null", true, "/dev/null is not a regular file but a device"},
      {"d", true, "d is a folder"},
      {"dangling.txt", false, "a symbolic link to a file that does not exist"},
      {"./gene.fa", true, "is the alignment file itself"},
      {"nodir/s.txt", false, "a file in a folder that exists"},
  };
  const WorkingFolder inside(folder_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const auto before = Snapshot(folder_.Path());
    std::vector<std::string> args = {"sites", "gene.fa", "--outgroup", "out", "--output", c.output};
    if (c.force) args.push_back("--force");
    const auto run = Halvorn(args, TestHost(folder_));
    EXPECT_EQ(run.status, 2);
    // The message must open with the subcommand and the path exactly as the user typed it, not a
    // resolved form of it.
    EXPECT_TRUE(run.err.starts_with("halvorn sites: --output got '" + c.output + "'")) << run.err;
    EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder_.Path()), before);
  }
}

TEST_F(OutputPlanTest, ForceReplacesFilesButNotTheirKind) {
  // With --force an existing report, table and dangling link are replaced;
  // the run writes to the same file names.
  const WorkingFolder inside(folder_.Path());
  WriteFile(folder_ / "t.tsv", "old table");
  // Three kinds of existing target in one run: a plain file for the report, another for the table,
  // and for the JSON the dangling link that is refused without --force.
  const auto run = Halvorn(Run({"--output", "existing.txt", "--table", "t.tsv", "--json", "dangling.txt", "--force"}),
                           TestHost(folder_));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(folder_ / "existing.txt").starts_with("There are "));
  EXPECT_TRUE(ReadFile(folder_ / "t.tsv").starts_with("gene\t"));
  EXPECT_TRUE(ReadFile(folder_ / "dangling.txt").starts_with("{"));
  // No temporary file is left behind.
  for (const std::string& name : FilesIn(folder_)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  // A link at the report's name is replaced by the report, as the table's
  // and JSON's are; the file it pointed to is left as it was.
  std::filesystem::create_symlink("existing.txt", folder_ / "linked.txt");
  // The run above replaced this file with a report, so it gets its known content back before it
  // serves as the link's target.
  WriteFile(folder_ / "existing.txt", "keep");
  const auto linked = Halvorn(Run({"--output", "linked.txt", "--table", "linked.tsv", "--force"}), TestHost(folder_));
  ASSERT_EQ(linked.status, 0) << linked.err;
  // Reading linked.txt would give the report even if it had been written through the link. Only
  // this check together with the unchanged target shows that the link itself was replaced.
  EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "linked.txt"));
  EXPECT_TRUE(ReadFile(folder_ / "linked.txt").starts_with("There are "));
  EXPECT_EQ(ReadFile(folder_ / "existing.txt"), "keep");
}

TEST_F(OutputPlanTest, AFileCreatedByAnotherProgramDuringTheRunIsNotReplacedWithoutForce) {
  // The progress display's clock is the hook: the first time it is read, the
  // run is under way and "another program" creates the table and the JSON.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "with --force" : "without --force");
    // Each pass needs a folder of its own: the table must be absent when the outputs are checked,
    // and the pass before has left one behind.
    TempFolder folder;
    WriteFile(folder / "example.txt", ExampleInput());
    auto host = TestHost(folder);
    // The progress display must be active for its clock to be read, which is also why --quiet is
    // taken out of the arguments below.
    host.stderrIsTerminal = true;
    bool created = false;
    // Creates the file on the first reading only, so the table that a forced run writes later is
    // not overwritten again. The constant time is enough, as only the call itself matters here.
    host.steadySeconds = [&] {
      if (!created) {
        WriteFile(folder / "t.tsv", "another program's table");
        created = true;
      }
      return 0.0;
    };
    const WorkingFolder inside(folder.Path());
    std::vector<std::string> args = Run({"--output", "r.txt", "--table", "t.tsv"});
    args.erase(std::find(args.begin(), args.end(), "--quiet"));
    if (force) args.push_back("--force");
    const auto run = Halvorn(args, host);
    // Without this check the test could pass for the wrong reason, with no file having appeared
    // during the run.
    ASSERT_TRUE(created);
    // The report is expected in both passes: the conflict over the table does not cost the user
    // the report.
    EXPECT_TRUE(ReadFile(folder / "r.txt").starts_with("There are "));
    if (force) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(ReadFile(folder / "t.tsv").starts_with("gene\t"));
      continue;
    }
    EXPECT_EQ(run.status, kFailureExitStatus);
    EXPECT_NE(run.err.find("Halvorn stopped: --table t.tsv was created by another program during the run and is "
                           "left as it was"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(folder / "t.tsv"), "another program's table");
    // Nothing is lost: this run's table is kept beside it, and the message says where.
    const std::string marker = "this run's file is kept as ";
    const auto at = run.err.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Takes the text from the end of the marker to the end of the line. With the 27-character
    // marker found at 100 and the line ending at 150, the path starts at 127 and has 150 - 100 -
    // 27 = 23 characters.
    const std::string kept = run.err.substr(at + marker.size(), run.err.find('\n', at) - at - marker.size());
    EXPECT_TRUE(ReadFile(kept).starts_with("gene\t")) << kept;
  }
}

TEST(OutputWriterTest, ACompleteFileNeverReplacesOneThatAppearedUnlessAllowed) {
  TempFolder folder;
  OutputPlan plan(false);
  // Planned while the path is still free, so the check made in advance passes; the conflict arises
  // only when the file is written.
  const PlannedOutput table = plan.Add("--table", folder / "t.tsv");
  WriteFile(folder / "t.tsv", "theirs");
  EXPECT_THROW(WriteCompleteFile(table, "ours"), FailureStop);
  EXPECT_EQ(ReadFile(folder / "t.tsv"), "theirs");

  OutputPlan forced(true);
  // Here the file already exists when it is planned, and the plan made with true accepts it.
  // WriteCompleteFile has no force argument of its own: the permission comes with the planned
  // output.
  const PlannedOutput replaced = forced.Add("--table", folder / "t.tsv");
  WriteCompleteFile(replaced, "ours");
  EXPECT_EQ(ReadFile(folder / "t.tsv"), "ours");
}

// A command's outputs are written all or none: when one fails, the ones
// written before it are removed again, and the message names them.
TEST(OutputWriterTest, OutputsWrittenTogetherAreAllOrNone) {
  TempFolder folder;
  OutputPlan plan(false);
  // The order matters: the page that will fail stands last, so the table and the JSON have been
  // dealt with before it and must be taken back.
  const std::vector<RenderedOutput> outputs = {{plan.Add("--table", folder / "t.tsv"), "table"},
                                               {plan.Add("--json", folder / "t.json"), "record"},
                                               {plan.Add("--html", folder / "t.html"), "page"}};
  WriteFile(folder / "t.html", "theirs");  // appears after the plan: the page cannot be written
  try {
    WriteCompleteFiles(outputs);
    FAIL() << "the page was written over another program's file";
  } catch (const FailureStop& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find(std::string(folder / "t.tsv") + ", " + std::string(folder / "t.json") + " were removed"),
              std::string::npos)
        << message;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "t.tsv"));
  EXPECT_FALSE(std::filesystem::exists(folder / "t.json"));
  // Taking back the outputs must stop at the files this command wrote; the other program's page
  // stays.
  EXPECT_EQ(ReadFile(folder / "t.html"), "theirs");
}

TEST(OutputWriterTest, TheReportIsCreatedExclusivelyAndLockedWhileWritten) {
  TempFolder folder;
  const std::string path = folder / "r.txt";
  // Without replace: a file that appeared after naming is left as it is.
  OutputFile report;
  report.Name(path, false, false);
  WriteFile(path, "theirs");
  report.WriteLine("ours");
  // Naming the file and adding lines do not touch it. It is opened when the first section is
  // finished, so that is where the conflict shows.
  EXPECT_THROW(report.FinishSection(), FailureStop);
  EXPECT_EQ(ReadFile(path), "theirs");
  EXPECT_EQ(report.StateAfterStop(), "The output file " + path + " was left as it was.");

  // With replace: a second writer finds the first one's lock and stops before
  // emptying the file.
  OutputFile first;
  first.Name(path, true, true);
  first.WriteLine("first section");
  // Finishing this section empties the file, which still held "theirs", and the lock taken then
  // lasts while the report stays open.
  first.FinishSection();
  OutputFile second;
  second.Name(path, true, true);
  second.WriteLine("other");
  EXPECT_THROW(second.FinishSection(), FailureStop);
  // The first writer goes on after the second has been turned away. Had the second emptied the
  // file or written to it, the final comparison would find the first section missing or "other"
  // among the lines.
  first.WriteLine("second section");
  first.Close();
  EXPECT_EQ(ReadFile(path), "first section\nsecond section\n");
}

// Two real programs started together on one report: exactly one writes it,
// the other stops with a message, and the file holds one whole report.
TEST(OutputRaceTest, TwoRunsOnOneReportNeverMixOrLoseIt) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ExampleInput());
  const std::string common = std::string(HALVORN_BINARY) + " run --input example.txt --sequences 12 --length 2400 " +
                             "--recombination 0,2.5 --replicates 300 --seed 7 --quiet --output r.txt";
  // Reports of different lengths: the second draws two graphs more.
  const std::string a = common + " --graph 3";
  const std::string b = common + " --graph 3 --graph 5 --graph 12";
  std::string expectedA;
  std::string expectedB;
  {
    // Each report is moved away at once, because the second run has no --force and would be
    // refused if r.txt were still there.
    const std::string line = "cd '" + folder.Path() + "' && " + a + " > /dev/null && mv r.txt a.txt && " + b +
                             " > /dev/null && mv r.txt b.txt";
    ASSERT_EQ(std::system(line.c_str()), 0);
    expectedA = ReadFile(folder / "a.txt");
    expectedB = ReadFile(folder / "b.txt");
    // With equal lengths, a short report written over a longer one would leave no tail behind, so
    // the lengths must differ for such a mix to show.
    ASSERT_NE(expectedA.size(), expectedB.size());
  }
  for (const std::string force : {"", " --force"}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(force + " round " + std::to_string(round));
      std::filesystem::remove(folder / "r.txt");
      // Both started at once from one shell, each noting its exit status.
      WriteFile(folder / "race.sh", "cd '" + folder.Path() + "'\n(" + a + force +
                                        " > /dev/null 2> a.err; echo $? > a.st) &\n(" + b + force +
                                        " > /dev/null 2> b.err; echo $? > b.st) &\nwait\n");
      // This status covers only the script: wait without arguments returns 0 whatever its jobs
      // returned. The programs' own results are therefore read from a.st and b.st.
      ASSERT_EQ(std::system(("bash '" + (folder / "race.sh") + "'").c_str()), 0);
      const int statusA = std::stoi(ReadFile(folder / "a.st"));
      const int statusB = std::stoi(ReadFile(folder / "b.st"));
      const std::string report = ReadFile(folder / "r.txt");
      EXPECT_TRUE(report == expectedA || report == expectedB) << report.size();
      if (force.empty()) {
        // Exactly one wins; the other is refused (2) or stops (217) with a message.
        EXPECT_EQ((statusA == 0) + (statusB == 0), 1) << statusA << " " << statusB;
        // The loser is the program that did not exit with 0, so its messages are in the other
        // program's error file.
        const std::string loserErr = ReadFile(folder / (statusA == 0 ? "b.err" : "a.err"));
        EXPECT_NE(loserErr.find("r.txt"), std::string::npos) << loserErr;
        EXPECT_EQ(report, statusA == 0 ? expectedA : expectedB);
      } else {
        // With --force both programs may succeed, since one that starts writing after the other
        // has closed the report may replace it. The number of winners is therefore not checked,
        // only that a program that failed stopped during the run and named the report.
        for (const auto& [status, err] : {std::pair{statusA, "a.err"}, std::pair{statusB, "b.err"}}) {
          EXPECT_TRUE(status == 0 || status == kFailureExitStatus) << status;
          if (status != 0) {
            EXPECT_NE(ReadFile(folder / err).find("r.txt"), std::string::npos);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace halvorn
