// Stop requests (the signals SIGINT, SIGTERM, SIGHUP in the program) in
// whole sessions run in-process: at a question, at the menu and in the middle
// of a run. The report holds exactly the sections finished before the stop,
// the console says so, and the exit status is 128 + the signal's number.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "common/interruptible_input.h"
#include "common/output_file.h"
#include "common/stop_source.h"
#include "observed/input_reader.h"
#include "observed/observed_report.h"
#include "observed/observed_statistics.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::AnswersUpToTheMenu;
using test_support::Lines;
using test_support::ReadFile;
using test_support::TempFolder;

// Serves the scripted answers, then requests a stop instead of ending, as
// the console does when a signal arrives while it waits for an answer.
class AnswersThenStop : public std::streambuf {
 public:
  AnswersThenStop(std::string answers, StopSource& stop, int signalNumber)
      : answers_(std::move(answers)), stop_(stop), signalNumber_(signalNumber) {
    setg(answers_.data(), answers_.data(), answers_.data() + answers_.size());
  }

 protected:
  int_type underflow() override {
    stop_.Request(signalNumber_);
    return traits_type::eof();
  }

 private:
  std::string answers_;
  StopSource& stop_;
  int signalNumber_;
};

// The console's output, which requests a stop when `trigger` has been
// written `count` times: a signal at a known point of a run.
class StopAtOutput : public std::streambuf {
 public:
  StopAtOutput(std::string trigger, int count, StopSource& stop, int signalNumber)
      : trigger_(std::move(trigger)), count_(count), stop_(stop), signalNumber_(signalNumber) {}

  const std::string& Text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    text_.push_back(traits_type::to_char_type(c));
    if (text_.ends_with(trigger_) && --count_ == 0) stop_.Request(signalNumber_);
    return c;
  }

 private:
  std::string trigger_;
  int count_;
  std::string text_;
  StopSource& stop_;
  int signalNumber_;
};

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::WriteFile(folder_ / "data.txt", test_support::AlternatingInput(30)); }

  // A session that runs `answers` to their end and is then stopped by `signalNumber`.
  test_support::SessionResult RunStoppedAtTheEnd(const std::vector<std::string>& answers, int signalNumber) {
    StopSource stop;
    AnswersThenStop input(Lines(answers), stop, signalNumber);
    std::istream in(&input);
    std::ostringstream out;
    SessionOptions options;
    options.stop = &stop;
    test_support::SessionResult result;
    result.status = RunHalvorn(in, out, folder_ / "halvorn", kSeed, options);
    result.console = out.str();
    return result;
  }

  // A session stopped by `signalNumber` once the console has shown `trigger` `count` times.
  test_support::SessionResult RunStoppedAtOutput(const std::vector<std::string>& answers, const std::string& trigger,
                                                 int count, int signalNumber) {
    StopSource stop;
    std::istringstream in(Lines(answers));
    StopAtOutput console(trigger, count, stop, signalNumber);
    std::ostream out(&console);
    SessionOptions options;
    options.stop = &stop;
    test_support::SessionResult result;
    result.status = RunHalvorn(in, out, folder_ / "halvorn", kSeed, options);
    result.console = console.Text();
    return result;
  }

  // The report of the same session ended by "q" after `answers`.
  std::string ReportOfQuitting(std::vector<std::string> answers) {
    TempFolder other;
    test_support::WriteFile(other / "data.txt", test_support::AlternatingInput(30));
    answers.push_back("q");
    const auto result = test_support::RunSession(other, Lines(answers), kSeed);
    EXPECT_EQ(result.status, 0);
    return ReadFile(other / "results.txt");
  }

  std::string StopReport(const char* signalName) const {
    return "\nHalvorn stopped: interrupted (" + std::string(signalName) + ")\nThe output file " +
           (folder_ / "results.txt") + " holds every section of the report finished before the stop.\n";
  }

  static constexpr std::uint32_t kSeed = 5;
  TempFolder folder_;
};

TEST_F(InterruptTest, AtTheMenuTheReportHoldsEveryFinishedSection) {
  auto answers = AnswersUpToTheMenu();
  answers.insert(answers.end(), {"g", "10", "y"});
  const auto result = RunStoppedAtTheEnd(answers, SIGINT);
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_TRUE(result.console.ends_with(test_support::kMenu + StopReport("SIGINT"))) << result.console;
  EXPECT_EQ(ReadFile(folder_ / "results.txt"), ReportOfQuitting(answers));
}

TEST_F(InterruptTest, InTheMiddleOfASecondRunThatRunIsLeftOut) {
  auto answers = AnswersUpToTheMenu();
  const std::vector<std::string> upToTheMenu = answers;
  answers.insert(answers.end(), {"a", "1", "3", "100", "q"});
  // The first run draws 50 marks; stop at the 20th mark of the second.
  const auto result = RunStoppedAtOutput(answers, "|", 70, SIGTERM);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_TRUE(result.console.ends_with("recomb # 1  " + std::string(20, '|') + "\n" + StopReport("SIGTERM")))
      << result.console;
  EXPECT_EQ(ReadFile(folder_ / "results.txt"), ReportOfQuitting(upToTheMenu));
}

TEST_F(InterruptTest, InTheFirstRunOnlyTheObservedReportIsWritten) {
  const auto result = RunStoppedAtOutput(AnswersUpToTheMenu(), "|", 10, SIGHUP);
  EXPECT_EQ(result.status, 128 + SIGHUP);
  EXPECT_TRUE(result.console.ends_with(std::string(10, '|') + "\n" + StopReport("SIGHUP"))) << result.console;

  std::istringstream data(test_support::AlternatingInput(30));
  const ObservedData observed = ReadInputFile(data, "data.txt");
  TempFolder other;
  OutputFile expected;
  expected.Create(other / "observed.txt");
  WriteObservedReport(observed, ComputeObservedStatistics(observed), expected);
  expected.Close();
  EXPECT_EQ(ReadFile(folder_ / "results.txt"), ReadFile(other / "observed.txt"));
}

TEST_F(InterruptTest, BeforeTheFileQuestionsNoFileIsCreated) {
  const std::vector<std::string> answers = {"Outgroup", "Ingroup", "10"};
  const auto result = RunStoppedAtTheEnd(answers, SIGINT);
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_TRUE(
      result.console.ends_with("Length of the sequence, in nucleotides: \nHalvorn stopped: interrupted (SIGINT)\n"))
      << result.console;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "results.txt"));
}

TEST(InterruptibleInputTest, AReadBlockedOnItsInputEndsWhenAStopIsRequested) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  StopSource stop;
  InterruptibleInput buffer(ends[0], stop);
  std::istream in(&buffer);
  ASSERT_EQ(::write(ends[1], "first answer\n", 13), 13);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "first answer");
  EXPECT_FALSE(buffer.Interrupted());
  // Nothing more comes and the writing end stays open: only the stop ends the wait.
  std::thread signaller([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.Request(SIGTERM);
  });
  EXPECT_FALSE(std::getline(in, line));
  signaller.join();
  EXPECT_TRUE(buffer.Interrupted());
  EXPECT_EQ(stop.SignalNumber(), SIGTERM);
  stop.Request(SIGINT);  // the first request's signal stays
  EXPECT_EQ(stop.SignalNumber(), SIGTERM);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace halvorn
