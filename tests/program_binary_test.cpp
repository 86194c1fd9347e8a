// The real program, started the ways a user starts it, with its answers piped in.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Lines;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// The status stays at -1 when the shell could not be started or did not exit normally, so such a
// run cannot pass for one that exited with 0.
struct ProgramRun {
  int status = -1;
  std::string console;
};

// Single quotes keep spaces and other shell characters in a path as they are. A single quote
// inside the text would end the quoting early, so the text must not hold one.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs `command` (how the program is started) in the folder `workingFolder`,
// with `answers` on its standard input.
ProgramRun RunProgram(const TempFolder& scratch, const std::string& workingFolder, const std::string& command,
                      const std::string& answers) {
  // The answers go through a file, so the program meets end of input right after the last one and
  // cannot wait for a terminal.
  WriteFile(scratch / "answers", answers);
  // The redirection to the console file stands before 2>&1, so standard error joins standard
  // output in that file. In the other order, errors would go to the test's own output.
  const std::string line = "cd " + Quoted(workingFolder) + " && " + command + " < " + Quoted(scratch / "answers") +
                           " > " + Quoted(scratch / "console") + " 2>&1";
  const int raw = std::system(line.c_str());
  ProgramRun run;
  // std::system returns a wait status, not the exit code, so the code has to be taken out with the
  // macros, and only after a normal exit.
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.console = ReadFile(scratch / "console");
  return run;
}

// GoogleTest builds a new fixture for each test, so a results file left by one test is not there
// for the next. Files made within one test do stay until its end.
class ProgramBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder holds a link to the program and the input file.
    std::filesystem::create_symlink(HALVORN_BINARY, program_ / "halvorn");
    std::filesystem::copy_file(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt", program_ / "example.txt");
  }

  // The nine fixed answers lead as far as the menu, and the tail answers the menu. Session({"q"})
  // therefore gives ten answers, while Session({}) lets the input end at the first menu.
  static std::vector<std::string> Session(const std::vector<std::string>& tail) {
    std::vector<std::string> answers = {"Outgroup", "Ingroup", "10", "2000", "1", "0.5", "100", "example", "results"};
    answers.insert(answers.end(), tail.begin(), tail.end());
    return answers;
  }

  // The answers and console files are kept in scratch_, apart from program_, so a test can tell
  // which of the two folders the program wrote its results to.
  TempFolder program_;
  TempFolder scratch_;
};

TEST_F(ProgramBinaryTest, StartedFromItsFolderFindsItsFiles) {
  const auto run = RunProgram(scratch_, program_.Path(), "./halvorn", Lines(Session({"g", "55", "q"})));
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(run.console.starts_with(test_support::kBanner));
  EXPECT_TRUE(run.console.ends_with(test_support::kMenu));
  EXPECT_TRUE(std::filesystem::exists(program_ / "results.txt"));
}

// The scratch folder has no example.txt, so status 0 already shows that the input was found beside
// the link. The two checks on results.txt show the same for the output.
TEST_F(ProgramBinaryTest, StartedByPathFromElsewhereUsesTheProgramFolder) {
  const auto run = RunProgram(scratch_, scratch_.Path(), Quoted(program_ / "halvorn"), Lines(Session({"q"})));
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(std::filesystem::exists(program_ / "results.txt"));
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "results.txt"));
}

TEST_F(ProgramBinaryTest, ExitStatusesOfTheWaysASessionEnds) {
  struct Case {
    const char* label;
    std::string answers;
    int status;
    std::string consoleEnd;
  };
  std::string crlf;
  // The two menus expected at the end of this case mean that its first menu answer, Q, brought the
  // menu up again instead of ending the session.
  for (const auto& answer : Session({"Q", "quit"})) crlf += answer + "\r\n";
  const std::vector<Case> cases = {
      {"quit at the menu", Lines(Session({"q"})), 0, test_support::kMenu},
      {"end of input at the menu", Lines(Session({})), 0, test_support::kMenu},
      {"CR LF line ends", crlf, 0, test_support::kMenu + test_support::kMenu},
      {"malformed number", Lines({"B", "A", "10.0"}), 217,
       "Number of sequences in the ingroup species: \nHalvorn stopped: Invalid input\n"},
      {"no input at all", "", 217, "Enter the name of your outgroup species: \nHalvorn stopped: End of input\n"},
      {"end of input at the input file question", Lines({"B", "A", "10", "2000", "1", "0", "1", "missing"}), 217,
       "I can't find the file missing.txt, try again!\n"
       "The input file must be a plain text file (with the extension \".txt\")\n"
       "   in the same folder as this program.\n\n"
       "Enter the name of the input file: \nHalvorn stopped: End of input\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one program folder, and a session that reaches the menu leaves results.txt
    // behind. Removing it gives the next case the same start; remove does not fail when there is
    // no such file.
    std::filesystem::remove(program_ / "results.txt");
    const auto run = RunProgram(scratch_, program_.Path(), "./halvorn", c.answers);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.console.ends_with(c.consoleEnd)) << run.console;
  }
}

TEST_F(ProgramBinaryTest, AConsoleReaderThatGoesAwayIsAFailureStopThatKeepsTheReport) {
  // The reader of the console goes away at the first menu; the graph's
  // output, asked for after a pause, then cannot reach it.
  WriteFile(scratch_ / "first", Lines(Session({})));
  WriteFile(scratch_ / "second", Lines({"g", "5", "n", "q"}));
  // Bash is named outright because PIPESTATUS is not part of the plain shell that std::system
  // starts. Index 1 is the program, between the subshell at 0 and sed at 2. The two scratch paths
  // stand unquoted inside the quoted script, so they must not hold spaces.
  const std::string line = "cd " + Quoted(program_.Path()) + " && bash -c '(cat " + scratch_ / "first" +
                           "; sleep 1; cat " + scratch_ / "second" +
                           ") | ./halvorn | sed \"/Now what/q\" > /dev/null; " + "exit ${PIPESTATUS[1]}'";
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 217);
  const std::string report = ReadFile(program_ / "results.txt");
  EXPECT_TRUE(report.starts_with("There are ")) << report;
  EXPECT_NE(report.find("Recomb.       Maximum G critical values"), std::string::npos);
}

// The command line's paths are relative to the current folder, not the program folder.
TEST_F(ProgramBinaryTest, RunTakesPathsRelativeToTheCurrentFolder) {
  std::filesystem::create_directory(scratch_ / "my data");
  std::filesystem::copy_file(program_ / "example.txt", scratch_ / "my data/gene 1.txt");
  // The folder "my data" exists under the scratch folder and not beside the program, so looking
  // the input up in the program folder would fail. The spaces in the names also check that such
  // paths arrive whole.
  const std::string command = Quoted(program_ / "halvorn") +
                              " run --input 'my data/gene 1.txt' --output report.txt --table 'my data/gene 1.tsv'"
                              " --sequences 12 --length 2400 --recombination 0,5 --replicates 50 --seed 9";
  const auto run = RunProgram(scratch_, scratch_.Path(), command, "");
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(ReadFile(scratch_ / "report.txt").starts_with("There are   25 runs"));
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "my data/gene 1.tsv"));
  EXPECT_FALSE(std::filesystem::exists(program_ / "report.txt"));
}

// Without --seed the seed comes from the operating system's entropy, so two
// runs started in the same second still differ.
TEST_F(ProgramBinaryTest, TwoRunsWithoutSeedDiffer) {
  const std::string command =
      "./halvorn run --input example.txt --sequences 12 --length 2400 --recombination 0,5"
      " --replicates 200 --output ";
  const auto first = RunProgram(scratch_, program_.Path(), command + "first.txt", "");
  const auto second = RunProgram(scratch_, program_.Path(), command + "second.txt", "");
  ASSERT_EQ(first.status, 0) << first.console;
  ASSERT_EQ(second.status, 0) << second.console;
  // The text before the first ", input" is compared, so the differing output names further on
  // cannot make two equal seeds look different. If the mark were missing, substr would return the
  // whole console text.
  const auto seedLine = [](const std::string& console) { return console.substr(0, console.find(", input")); };
  EXPECT_NE(seedLine(first.console), seedLine(second.console));
  EXPECT_NE(ReadFile(program_ / "first.txt"), ReadFile(program_ / "second.txt"));
}

}  // namespace
}  // namespace halvorn
