// The banner, the two run-parameter dialogues, the menu and the window-size
// question, run through the program's entry point with scripted answers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/run_dialogue.h"
#include "common/console.h"
#include "common/errors.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::AlternatingInput;
using test_support::AnswersUpToTheMenu;
using test_support::CountOccurrences;
using test_support::kBanner;
using test_support::kMenu;
using test_support::Lines;
using test_support::RunSession;
using test_support::TempFolder;

// Gives every test its own folder with an input file named data.txt. The 45 passed to
// AlternatingInput goes with the upper limit of the window-size question in TextOf; change the two
// together.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::WriteFile(folder_ / "data.txt", AlternatingInput(45)); }

  // Runs a whole session in the folder, one answer to a line. The input ends after the last
  // answer, so a session that asks for more meets the end of input instead of waiting.
  test_support::SessionResult Run(const std::vector<std::string>& answers) {
    return RunSession(folder_, Lines(answers));
  }

  TempFolder folder_;
};

TEST_F(SessionTest, SessionUpToTheMenuWritesEveryTextExactly) {
  // The answer "2" asks for two recombination parameters, so "0" and "2.5" belong to them and
  // "100" is the number of replicates. The file names are typed without an extension; "results"
  // becomes results.txt.
  const auto result = Run({"Species B", "  Species A  ", "10", "2000", "2", "0", "2.5", "100", "data", "results", "q"});
  EXPECT_EQ(result.status, 0);
  // Everything up to the run, which follows the last file question.
  EXPECT_TRUE(result.console.starts_with(kBanner +
                                         "Enter the name of your outgroup species: \n"
                                         "Enter the name of your ingroup species: \n"
                                         "Number of sequences in the ingroup species: "
                                         "Length of the sequence, in nucleotides: "
                                         "Number of recombination parameters to try (1 to  20): "
                                         "Recombination parameter   1: "
                                         "Recombination parameter   2: "
                                         "Number of replicate simulations to run: \n"
                                         "The input file must be a plain text file (with the extension \".txt\")\n"
                                         "   in the same folder as this program.\n"
                                         "\n"
                                         "Enter the name of the input file: \n"
                                         "Enter the name of the output file: " +
                                         test_support::kRunStart))
      << result.console;
  // Nothing may be written after the menu once "q" is read.
  EXPECT_TRUE(result.console.ends_with(kMenu));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "results.txt"));
}

// Names each parameterized test after its case's label, so labels must be unique within a suite
// and hold only characters that GoogleTest accepts in a test name.
template <typename Case>
std::string LabelOf(const ::testing::TestParamInfo<Case>& param) {
  return param.param.label;
}

// Where a question sits in the scripted answers, and what it writes.
enum class Question { kSequences, kLength, kNumRecomb, kRecomb, kReps, kReentryNumRecomb, kReentryRecomb, kWindow };

// The exact console text of a question, including the padding of its numbers.
struct QuestionText {
  std::string prompt;
  std::string rangeMessage;
};

// The re-entry questions share their texts with the first dialogue, although the lower limit they
// accept for a recombination parameter differs.
QuestionText TextOf(Question question) {
  switch (question) {
    case Question::kSequences:
      return {"Number of sequences in the ingroup species: ", "Enter a number from 2 to  500"};
    case Question::kLength:
      return {"Length of the sequence, in nucleotides: ", "Enter a number from 10 to 50000"};
    case Question::kNumRecomb:
    case Question::kReentryNumRecomb:
      return {"Number of recombination parameters to try (1 to  20): ", "Enter a number from 1 to  20"};
    case Question::kRecomb:
    case Question::kReentryRecomb:
      return {"Recombination parameter   1: ", "Enter a number from 0 to   500"};
    case Question::kReps:
      return {"Number of replicate simulations to run: ", "Enter a number from 1 to  100000"};
    case Question::kWindow:
      return {"What window size (in number of variable sites) would you like? ", "Enter a number from 1 to     45"};
  }
  // Reached only for a value outside the enumerators; the switch has no default and covers each of
  // them.
  return {};
}

// A whole session in which the answer to `question` is replaced by `answers`:
// up to the menu, then "a" with a re-entry dialogue, "g" with a window size, "q".
std::vector<std::string> SessionWith(Question question, const std::vector<std::string>& answers) {
  // Slots 0 and 1 are the species names and 7 and 8 the file names. The list holds a single
  // recombination parameter, in slot 5, so an accepted replacement for slot 4 must be "1" or bring
  // the further parameters along.
  std::vector<std::string> first = AnswersUpToTheMenu();  // slots 2..6 are the numeric questions
  // One parameter, its value, and the number of replicates.
  std::vector<std::string> reentry = {"1", "0.25", "10"};
  std::vector<std::string> window = {"5"};
  // Puts the whole of `answers` where one answer stood, moving the later ones back. With "9",
  // "50001", "10" for slot 3, the old slot 4 ends up at 6, so the refused answers are used up
  // before the dialogue goes on.
  auto replace = [&answers](std::vector<std::string>& list, std::size_t slot) {
    list.erase(list.begin() + static_cast<long>(slot));
    list.insert(list.begin() + static_cast<long>(slot), answers.begin(), answers.end());
  };
  switch (question) {
    case Question::kSequences:
      replace(first, 2);
      break;
    case Question::kLength:
      replace(first, 3);
      break;
    case Question::kNumRecomb:
      replace(first, 4);
      break;
    case Question::kRecomb:
      replace(first, 5);
      break;
    case Question::kReps:
      replace(first, 6);
      break;
    case Question::kReentryNumRecomb:
      replace(reentry, 0);
      break;
    case Question::kReentryRecomb:
      replace(reentry, 1);
      break;
    case Question::kWindow:
      replace(window, 0);
      break;
  }
  // The order must match the session: the "a" that opens the re-entry dialogue comes before its
  // answers, and "g" before the window size.
  std::vector<std::string> all = first;
  all.push_back("a");
  all.insert(all.end(), reentry.begin(), reentry.end());
  all.push_back("g");
  all.insert(all.end(), window.begin(), window.end());
  all.push_back("q");
  return all;
}

// One question with the answers to give it, usually some refused ones followed by one that is
// accepted.
struct RangeCase {
  const char* label;
  Question question;
  std::vector<std::string> answers;  // the last one is accepted
  // Stated separately because it can't always be derived from the number of answers:
  // NumRecombUpper has twenty answers and no refusal.
  int refusals;                      // how many answers draw the range message
};

// Returns `times` + 1 answers. Repeat("20", 19, "1") is the count 20 and nineteen parameters; the
// twentieth is the answer that SessionWith already holds in the next slot.
std::vector<std::string> Repeat(const std::string& first, int times, const std::string& each) {
  std::vector<std::string> answers{first};
  answers.insert(answers.end(), static_cast<std::size_t>(times), each);
  return answers;
}

class RangeTest : public SessionTest, public ::testing::WithParamInterface<RangeCase> {};

// Tells the questions asked before the first run from those that can only be reached through the
// menu.
bool InFirstDialogue(Question question) {
  return question == Question::kSequences || question == Question::kLength || question == Question::kNumRecomb ||
         question == Question::kRecomb || question == Question::kReps;
}

TEST_P(RangeTest, RefusedAnswersDrawTheRangeMessageAndTheQuestionAgain) {
  const RangeCase& c = GetParam();
  std::vector<std::string> answers = SessionWith(c.question, c.answers);
  // The replaced answer drops out and c.answers come in, hence the size less one: three answers to
  // one question leave a list two longer than the plain first dialogue. The file names and
  // everything after them are cut off.
  if (InFirstDialogue(c.question)) {
    // The input ends right after the first dialogue: its accepted answers
    // lead to the file questions, and no run (which could be long with
    // 100000 replicates or a parameter of 500) is started.
    answers.resize(test_support::FirstDialogueAnswers().size() + c.answers.size() - 1);
  }
  const auto result = Run(answers);
  const QuestionText text = TextOf(c.question);
  // Consecutive refusals share a prompt: the one that ends a match also begins the next. The count
  // therefore has to include overlapping matches to reach c.refusals.
  EXPECT_EQ(CountOccurrences(result.console, text.prompt + text.rangeMessage + "\n" + text.prompt), c.refusals)
      << result.console;
  // Also counts range messages that are not followed by the same question, so a stray one anywhere
  // in the session fails the test.
  EXPECT_EQ(CountOccurrences(result.console, text.rangeMessage + "\n"), c.refusals);
  if (InFirstDialogue(c.question)) {
    EXPECT_EQ(result.status, kFailureExitStatus);
    EXPECT_TRUE(result.console.ends_with("Enter the name of the input file: \nHalvorn stopped: End of input\n"))
        << result.console;
  } else {
    EXPECT_EQ(result.status, 0) << result.console;
    // One menu after the first run, one after "a" and one after "g".
    EXPECT_EQ(CountOccurrences(result.console, kMenu), 3u);
  }
}

// The dialogues differ in the lowest recombination parameter they take: -0.000005 passes in the
// first and is refused on re-entry, while both accept -0.000001 and refuse -0.00001. 65538 is
// 65536 + 2 and would pass as 2 if it were cut to 16 bits. -2147483648 still fits in 32 bits, and
// 1e999, though too large for a double, has the form of a number, so both draw the range message
// rather than a stop.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, RangeTest,
    ::testing::Values(
        RangeCase{"SequencesLimits", Question::kSequences, {"1", "501", "65538", "-2147483648", "2"}, 4},
        RangeCase{"SequencesUpper", Question::kSequences, {"500"}, 0},
        RangeCase{"LengthLimits", Question::kLength, {"9", "50001", "10"}, 2},
        RangeCase{"LengthUpper", Question::kLength, {"50000"}, 0},
        RangeCase{"NumRecombLimits", Question::kNumRecomb, {"0", "21", "1"}, 2},
        RangeCase{"NumRecombUpper", Question::kNumRecomb, Repeat("20", 19, "1"), 0},
        RangeCase{"RecombUpperAndRefusedNegative", Question::kRecomb, {"500.0001", "-0.00001", "1e999", "500"}, 3},
        RangeCase{"RecombZero", Question::kRecomb, {"0"}, 0},
        RangeCase{"RecombJustAboveTheReentryLimit", Question::kRecomb, {"-0.000001"}, 0},
        RangeCase{"RecombBetweenTheLimitsInTheFirstDialogue", Question::kRecomb, {"-0.000005"}, 0},
        RangeCase{"RecombExponent", Question::kRecomb, {"1e2"}, 0},
        RangeCase{"RepsLimits", Question::kReps, {"0", "100001", "100000"}, 2},
        RangeCase{"ReentryNumRecombLimits", Question::kReentryNumRecomb, {"0", "21", "1"}, 2},
        RangeCase{"ReentryRecombBetweenTheLimits", Question::kReentryRecomb, {"-0.000005", "-0.00001", "-0.000001"}, 2},
        RangeCase{"ReentryRecombBounds", Question::kReentryRecomb, {"500.0001", "0"}, 1},
        RangeCase{"WindowSize", Question::kWindow, {"0", "-1", "46", "45"}, 3},
        RangeCase{"WindowSizeOne", Question::kWindow, {"1"}, 0}),
    LabelOf<RangeCase>);

// An answer that can't be read as the number its question asks for, which is handled differently
// from a number out of range.
struct InvalidCase {
  const char* label;
  Question question;
  std::string answer;
};

class InvalidInputTest : public SessionTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidInputTest, MalformedNumberEndsTheProgramWithoutAskingAgain) {
  const InvalidCase& c = GetParam();
  // The valid answers that follow stay in the input, so a program that asked again would find one
  // and go on; the checks below would then see the extra output.
  const auto result = Run(SessionWith(c.question, {c.answer}));
  EXPECT_EQ(result.status, 217);
  // The report follows the prompt at once, and nothing is asked after it.
  const std::string report = TextOf(c.question).prompt + "\nHalvorn stopped: Invalid input\n";
  // The search must succeed before the text behind the report can be cut out, hence the assertion
  // that ends the test.
  const std::size_t at = result.console.find(report);
  ASSERT_NE(at, std::string::npos) << result.console;
  // An output file already created is closed with the sections finished.
  const bool outputCreated = c.question >= Question::kReentryNumRecomb;
  EXPECT_EQ(result.console.substr(at + report.size()),
            outputCreated ? "The output file " + (folder_ / "results.txt") +
                                " holds every section of the report finished before the stop.\n"
                          : "");
  EXPECT_EQ(std::filesystem::exists(folder_ / "results.txt"), outputCreated);
}

// The whole-number questions refuse a decimal point even in 10.0. 2147483648 is one more than a
// signed 32-bit integer can hold and counts as malformed, not as out of range.
INSTANTIATE_TEST_SUITE_P(Dialogue, InvalidInputTest,
                         ::testing::Values(InvalidCase{"DecimalPoint", Question::kSequences, "10.0"},
                                           InvalidCase{"Beyond32Bits", Question::kSequences, "2147483648"},
                                           InvalidCase{"TrailingLetter", Question::kLength, "42x"},
                                           InvalidCase{"Word", Question::kNumRecomb, "x"},
                                           InvalidCase{"LoneFullStop", Question::kRecomb, "."},
                                           InvalidCase{"ExponentWithoutDigits", Question::kRecomb, "1e"},
                                           InvalidCase{"RepsDecimal", Question::kReps, "4.2"},
                                           InvalidCase{"Reentry", Question::kReentryRecomb, "abc"},
                                           InvalidCase{"WindowSize", Question::kWindow, "five"}),
                         LabelOf<InvalidCase>);

struct MenuCase {
  const char* answer;
  std::string follows;  // what the console shows right after the menu prompt
};

// Only the first character counts, so "again" acts as "a" while " q", which begins with a space,
// does nothing. An answer that is not recognised shows the menu again.
TEST_F(SessionTest, MenuActsOnlyOnLowerCaseFirstLetters) {
  const std::vector<MenuCase> cases = {
      {"A", kMenu},
      {"G", kMenu},
      {"Q", kMenu},
      {"", kMenu},
      {" q", kMenu},
      {"x", kMenu},
      {"again", "\nNumber of recombination parameters to try (1 to  20): "},
      {"graph", "\nWhat window size (in number of variable sites) would you like? "},
      {"quit", ""},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(std::string("menu answer \"") + c.answer + "\"");
    // A report left by the previous case would bring up the overwrite question and shift every
    // later answer by one.
    std::filesystem::remove(folder_ / "results.txt");
    auto answers = AnswersUpToTheMenu();
    // For "again" these are one parameter, its value 0 and one replicate. After an answer that the
    // menu ignores, the digits are ignored in turn until "q" ends the session.
    answers.insert(answers.end(), {c.answer, "1", "0", "1", "q"});  // enough for "again" or "graph"
    const auto result = Run(answers);
    EXPECT_EQ(result.status, 0);
    // Finds the first menu, the one that c.answer replies to.
    const std::size_t afterMenu = result.console.find(kMenu) + kMenu.size();
    EXPECT_EQ(result.console.substr(afterMenu, c.follows.size()), c.follows);
    // An empty `follows` matches anything, so for "quit" the check that the output ends at the
    // menu has to be made separately.
    if (std::string(c.answer) == "quit") {
      EXPECT_EQ(result.console.size(), afterMenu);
    }
  }
}

TEST_F(SessionTest, EveryMenuDisplayFollowsExactlyOneEmptyLine) {
  auto answers = AnswersUpToTheMenu();
  // "a" takes two parameters, 1 and 2, and five replicates; "g" takes the window size 45. The "n"
  // must be used up before the menu returns, since as a menu answer it would cause a fifth
  // display.
  answers.insert(answers.end(), {"a", "2", "1", "2", "5", "g", "45", "n", "Q", "q"});
  const auto result = Run(answers);
  EXPECT_EQ(result.status, 0);
  // Four displays: after the first run, after "a", after "g", after "Q".
  EXPECT_EQ(CountOccurrences(result.console, kMenu), 4u);
  // The empty line before a question comes from the action, so it appears once between the menu
  // and the first prompt.
  EXPECT_NE(result.console.find(kMenu + "\nNumber of recombination parameters to try (1 to  20): "), std::string::npos);
  EXPECT_NE(result.console.find(kMenu + "\nWhat window size (in number of variable sites) would you like? "),
            std::string::npos);
  // The last two menus stand directly together because the ignored "Q" writes nothing of its own.
  EXPECT_TRUE(result.console.ends_with("Midpoint of sliding window\n\n" + kMenu + kMenu)) << result.console;
}

// The end of the input at each kind of question: at the menu it quits, anywhere else it is a failure stop.
TEST_F(SessionTest, EndOfInputEndsTheProgramAtEveryKindOfQuestion) {
  // Used by the overwrite case, which names "existing" as its output; the check after the loop
  // shows that stopping at that question leaves the old report alone.
  test_support::WriteFile(folder_ / "existing.txt", "old report\n");
  struct EndCase {
    const char* where;
    std::vector<std::string> answers;
    int status;
    // Refers to results.txt, so it is false for the overwrite case as well, which names another
    // file.
    bool outputCreated;
  };
  const std::vector<std::string> toMenu = AnswersUpToTheMenu();
  // Gives the first `count` answers, so the input ends at the question in that slot: upTo(5)
  // answers slots 0 to 4 and stops at the recombination parameter.
  auto upTo = [&toMenu](std::size_t count) {
    return std::vector<std::string>(toMenu.begin(), toMenu.begin() + static_cast<long>(count));
  };
  // Continues a complete first dialogue with further answers, so that the input ends after the
  // first run.
  auto menuThen = [&toMenu](std::vector<std::string> more) {
    auto answers = toMenu;
    answers.insert(answers.end(), more.begin(), more.end());
    return answers;
  };
  // The last case shows that empty lines and lines of blanks don't count as answers to a numeric
  // question: they are skipped until the input runs out, and the stop is the same as without them.
  const std::vector<EndCase> cases = {
      {"outgroup name", {}, 217, false},
      {"ingroup name", upTo(1), 217, false},
      {"number of sequences", upTo(2), 217, false},
      {"recombination parameter", upTo(5), 217, false},
      {"number of replicates", upTo(6), 217, false},
      {"input file name", upTo(7), 217, false},
      {"output file name", upTo(8), 217, false},
      {"overwrite question", {"B", "A", "10", "2000", "1", "0.5", "100", "data", "existing"}, 217, false},
      {"menu", toMenu, 0, true},
      {"menu after a run", menuThen({"a", "1", "0", "10"}), 0, true},
      {"re-entry dialogue", menuThen({"a", "1"}), 217, true},
      {"window size", menuThen({"g"}), 217, true},
      {"window size after empty lines", menuThen({"g", "", "  "}), 217, true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.where);
    // Needed for the overwrite question not to appear, and for the existence check at the end of
    // the loop to speak of this case alone.
    std::filesystem::remove(folder_ / "results.txt");
    const auto result = Run(c.answers);
    EXPECT_EQ(result.status, c.status);
    if (c.status == 217) {
      // Searched for rather than expected at the end, because a line about the finished sections
      // can follow once the output file has been created.
      EXPECT_NE(result.console.find("\nHalvorn stopped: End of input\n"), std::string::npos) << result.console;
    } else {
      EXPECT_TRUE(result.console.ends_with(kMenu));
    }
    EXPECT_EQ(std::filesystem::exists(folder_ / "results.txt"), c.outputCreated);
  }
  EXPECT_EQ(test_support::ReadFile(folder_ / "existing.txt"), "old report\n");
}

// The dialogues called directly, to see the values they store.

RunParameters FirstDialogue(const std::string& input, std::string* transcript = nullptr) {
  // Runs the first dialogue on string streams with the terminal flag off. Typed answers are not
  // echoed, so the transcript holds only what the program writes; pass null to do without it.
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out, false);
  RunParameters parameters;
  AskFirstDialogue(console, parameters);
  if (transcript != nullptr) *transcript = out.str();
  return parameters;
}

TEST(RunDialogueTest, StoresTheAnswersAsRead) {
  std::string transcript;
  const std::string longName(300, 'n');
  // The input mixes the accepted forms: a name with spaces around it, empty lines before a number,
  // words after a number, a plus sign, ".5", "5." and exponents with either letter case. Twelve
  // parameters follow the count, then the 77 replicates.
  const RunParameters p = FirstDialogue(longName + "\n  In group \n\n   \n  12 sequences of it\n+2000\n12\n" +
                                            "0\n.5\n5.\n1e2\n2E-1\n0\n0\n0\n0\n0\n0\n500\n77\n",
                                        &transcript);
  // The name of 300 characters is cut to 250, and the rest of its line is not taken for the next
  // answer.
  EXPECT_EQ(p.OutgroupName, std::string(250, 'n'));
  // Names keep their leading and trailing spaces.
  EXPECT_EQ(p.IngroupName, "  In group ");
  // Only the number at the start of "12 sequences of it" is used; the words behind it don't reach
  // the next question.
  EXPECT_EQ(p.NumSequences, 12);
  EXPECT_EQ(p.NumSites, 2000);
  EXPECT_EQ(p.NumRecomb, 12);
  // RecombArray is used from index 1, so the -1 only fills index 0 and is not compared.
  const std::vector<double> expected = {-1, 0.0, 0.5, 5.0, 100.0, 0.2, 0, 0, 0, 0, 0, 0, 500.0};  // from index 1
  for (std::size_t i = 1; i <= 12; ++i) EXPECT_EQ(p.RecombArray[i], expected[i]) << i;
  EXPECT_EQ(p.NumReps, 77);
  // Empty lines before a number are passed over without asking again.
  EXPECT_EQ(CountOccurrences(transcript, "Number of sequences in the ingroup species: "), 1u);
  // The parameter number is padded to three places. The prompts adjoin because the line break a
  // user types is not part of the output.
  EXPECT_NE(transcript.find("Recombination parameter   9: Recombination parameter  10: "), std::string::npos);
  EXPECT_TRUE(transcript.ends_with("Number of replicate simulations to run: \n"));
}

TEST(RunDialogueTest, ReentryKeepsNamesAndLeavesLaterParametersUntouched) {
  // Fills five parameters first, so that the shorter re-entry below has older values to leave
  // behind.
  RunParameters p = FirstDialogue("B\nA\n10\n2000\n5\n1\n2\n3\n4\n5\n100\n");
  std::istringstream in("2\n-0.000001\n7.5\n300\n");
  std::ostringstream out;
  Console console(in, out, false);
  // Works on the same parameters object: the count, the parameters up to that count and the number
  // of replicates are replaced, here 5 by 2 and 100 by 300.
  AskReentryDialogue(console, p);
  EXPECT_EQ(p.NumRecomb, 2);
  EXPECT_EQ(p.RecombArray[1], -0.000001);
  EXPECT_EQ(p.RecombArray[2], 7.5);
  // Entries beyond NumRecomb keep their values from the first dialogue, so code that reads the
  // array must stop at NumRecomb.
  EXPECT_EQ(p.RecombArray[3], 3.0);
  EXPECT_EQ(p.RecombArray[5], 5.0);
  EXPECT_EQ(p.NumReps, 300);
  EXPECT_EQ(p.OutgroupName, "B");
  EXPECT_EQ(p.NumSites, 2000);
  // The re-entry dialogue ends without an empty line.
  EXPECT_TRUE(out.str().ends_with("Number of replicate simulations to run: ")) << out.str();
}

}  // namespace
}  // namespace halvorn
