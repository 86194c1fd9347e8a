// The real program stopped by real signals (SIGINT, SIGTERM, SIGHUP) at a
// question, at the menu and in the middle of a run, and by a file size limit
// (a full disk) in the middle of its report: the report holds exactly the sections
// finished before the stop and the exit status is 128 + the signal's number.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/output_file.h"
#include "observed/input_reader.h"
#include "observed/observed_report.h"
#include "observed/observed_statistics.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::CountOccurrences;
using test_support::Lines;
using test_support::ReadFile;
using test_support::TempFolder;

// The program started in its folder with a pipe as its console input, which
// stays open until the program ends, so it waits at a question as it would
// at a terminal; its console output goes to a file.
class RunningProgram {
 public:
  RunningProgram(const TempFolder& folder, const std::string& consolePath) {
    test_support::WriteFile(consolePath, "");  // nothing of an earlier run is mistaken for this one's
    int ends[2];
    if (::pipe(ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(ends[0], STDIN_FILENO);
      const int console = ::open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(console, STDOUT_FILENO);
      ::dup2(console, STDERR_FILENO);
      ::close(ends[1]);
      for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, SIG_DFL);
      if (::chdir(folder.Path().c_str()) == 0) ::execl("./halvorn", "./halvorn", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[0]);
    answers_ = ends[1];
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (answers_ >= 0) ::close(answers_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Answer(const std::string& text) {
    ASSERT_EQ(::write(answers_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Signal(int signalNumber) const { ::kill(pid_, signalNumber); }
  void EndInput() {
    ::close(answers_);
    answers_ = -1;
  }

  // The exit status, or -1 when the program did not exit by itself within 30 seconds.
  int Wait() {
    for (int tries = 0; tries < 3000; ++tries) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int answers_ = -1;
  bool ended_ = false;
};

// Waits up to 30 seconds until the file at `path` shows `part` `count` times.
bool WaitForText(const std::string& path, const std::string& part, std::size_t count = 1) {
  for (int tries = 0; tries < 3000; ++tries) {
    if (CountOccurrences(ReadFile(path), part) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class SignalBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_symlink(HALVORN_BINARY, program_ / "halvorn");
    std::filesystem::copy_file(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt", program_ / "example.txt");
  }

  // The observed report of the example, the report's first section.
  static std::string ObservedSection() {
    std::istringstream data(ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"));
    const ObservedData observed = ReadInputFile(data, "example.txt");
    TempFolder folder;
    OutputFile output;
    output.Create(folder / "observed.txt");
    WriteObservedReport(observed, ComputeObservedStatistics(observed), output);
    output.Close();
    return ReadFile(folder / "observed.txt");
  }

  std::string Console() const { return ReadFile(scratch_ / "console"); }
  std::string StopReport(const char* signalName) const {
    return "\nHalvorn stopped: interrupted (" + std::string(signalName) + ")\nThe output file ./results.txt holds " +
           "every section of the report finished before the stop.\n";
  }

  TempFolder program_;
  TempFolder scratch_;
};

const std::string kMenuPrompt = "Enter \"a\" to analyze the data again, \"g\" to draw a graph, \"q\" to quit: ";

TEST_F(SignalBinaryTest, AtTheMenuEachSignalLeavesEveryFinishedSection) {
  for (const auto& [signalNumber, name] :
       std::vector<std::pair<int, const char*>>{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(program_ / "results.txt");
    RunningProgram program(program_, scratch_ / "console");
    program.Answer(
        Lines({"Outgroup", "Ingroup", "12", "2400", "1", "0.5", "100", "example", "results", "g", "12", "y"}));
    ASSERT_TRUE(WaitForText(scratch_ / "console", kMenuPrompt, 2)) << Console();
    program.Signal(signalNumber);
    EXPECT_EQ(program.Wait(), 128 + signalNumber);
    EXPECT_TRUE(Console().ends_with(kMenuPrompt + StopReport(name))) << Console();
    // The observed report, one run, one graph's tables, each whole.
    const std::string report = ReadFile(program_ / "results.txt");
    EXPECT_TRUE(report.starts_with(ObservedSection()));
    EXPECT_EQ(CountOccurrences(report, "Number of replicate simulations:   100\n"), 1u);
    EXPECT_EQ(CountOccurrences(report, "Recomb.       Maximum G critical values"), 1u);
    EXPECT_EQ(CountOccurrences(report, "Sliding window of  12"), 1u) << report;
    EXPECT_TRUE(report.ends_with("\n"));
  }
}

TEST_F(SignalBinaryTest, InTheMiddleOfARunTheRunIsLeftOut) {
  RunningProgram program(program_, scratch_ / "console");
  program.Answer(Lines({"Outgroup", "Ingroup", "50", "20000", "1", "100", "100000", "example", "results"}));
  // A run of minutes: stop it a moment after the observed report, written
  // just before the run begins, is in the file. (The console is a file, so
  // the progress bar is not flushed as it grows.)
  ASSERT_TRUE(WaitForText(program_ / "results.txt", "There are ")) << Console();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 128 + SIGTERM);
  const std::string console = Console();
  EXPECT_TRUE(console.ends_with("\n" + StopReport("SIGTERM"))) << console;
  EXPECT_EQ(CountOccurrences(console, "Recomb."), 0u) << console;
  EXPECT_EQ(ReadFile(program_ / "results.txt"), ObservedSection());
}

TEST_F(SignalBinaryTest, AtAQuestionBeforeTheFilesNoFileIsLeft) {
  RunningProgram program(program_, scratch_ / "console");
  ASSERT_TRUE(WaitForText(scratch_ / "console", "Enter the name of your outgroup species: ")) << Console();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 128 + SIGINT);
  EXPECT_TRUE(Console().ends_with("species: \nHalvorn stopped: interrupted (SIGINT)\n")) << Console();
  EXPECT_FALSE(std::filesystem::exists(program_ / "results.txt"));
}

TEST_F(SignalBinaryTest, AFileSizeLimitStopsAtTheSectionThatDoesNotFit) {
  // 1024 bytes (ulimit -f 1) hold the observed report but not the run after
  // it: the run's part written is cut off again and the stop says what the
  // file holds. The limit binds the program alone, not its console.
  test_support::WriteFile(scratch_ / "answers", Lines({"Outgroup", "Ingroup", "12", "2400", "3", "0", "1", "2", "100",
                                                       "example", "results"}));
  const std::string line = "cd '" + program_.Path() + "' && bash -c '(ulimit -f 1 && exec ./halvorn) < " +
                           (scratch_ / "answers") + " 2>&1 | cat > " + (scratch_ / "console") +
                           "; exit ${PIPESTATUS[0]}'";
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 217);
  EXPECT_TRUE(
      Console().ends_with("\nHalvorn stopped: Cannot write the output file ./results.txt: File too large\n"
                          "The output file ./results.txt holds every section of the report finished before "
                          "the stop.\n"))
      << Console();
  EXPECT_EQ(ReadFile(program_ / "results.txt"), ObservedSection());
}

}  // namespace
}  // namespace halvorn
