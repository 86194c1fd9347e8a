// Choosing the input and output files: the program folder, name completion,
// the input loop, the overwrite question and the output file that would
// replace the input file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/file_selection.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::AlternatingInput;
using test_support::CountOccurrences;
using test_support::FirstDialogueAnswers;
using test_support::Lines;
using test_support::ReadFile;
using test_support::RunSession;
using test_support::TempFolder;
using test_support::WriteFile;

// The rule looks at one character, not at known extensions: data.dat has its full stop fourth from
// the end and stays, while data.text has a 't' there and becomes data.text.txt. Names shorter than
// four characters are completed as well.
TEST(FileNameTest, CompletionAppendsTxtUnlessAFullStopStandsFourthFromTheEnd) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"data", "data.txt"},
      {"data.dat", "data.dat"},
      {"data.text", "data.text.txt"},
      {"my.data", "my.data.txt"},
      {"", ".txt"},
      {"abc", "abc.txt"},
      {".txt", ".txt"},
      {"ab.c", "ab.c.txt"},
      {"sub/data.txt", "sub/data.txt"},
      {"data.TXT", "data.TXT"},
      {"data.tx", "data.tx.txt"},
      // Never cut: a name too long is refused whole (see FullNamesBeyondTheLimitAreRefusedNeverCut).
      {std::string(248, 'x'), std::string(248, 'x') + ".txt"},
  };
  for (const auto& [typed, completed] : cases) EXPECT_EQ(CompleteFileName(typed), completed) << typed;
}

// Both '/' and '\' count as separators, even mixed in one path, and the last one is kept in the
// result. That lets a file name be appended directly; without a separator the folder is empty.
TEST(FileNameTest, ProgramFolderIsThePathUpToItsLastSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"./prog", "./"},
      {"halvorn", ""},
      {"", ""},
      {"/usr/local/bin/halvorn", "/usr/local/bin/"},
      {"build/halvorn", "build/"},
      {"C:\\Programs\\halvorn.exe", "C:\\Programs\\"},
      {"mixed/path\\prog", "mixed/path\\"},
      {"/", "/"},
      // Never cut: a long path keeps its whole folder.
      {std::string(250, 'd') + "/halvorn", std::string(250, 'd') + "/"},
      {std::string(240, 'd') + "/sub/" + std::string(20, 'e') + "/halvorn",
       std::string(240, 'd') + "/sub/" + std::string(20, 'e') + "/"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(ProgramFolder(path), folder) << path;
}

class FileSelectionTest : public ::testing::Test {
 protected:
  // Compared byte for byte after a run, to show that the input file was not replaced.
  static constexpr const char* kInputContent = "Gene\n2\n10 P\n20 F\n";

  void SetUp() override { WriteFile(folder_ / "data.txt", kInputContent); }

  // Plays one whole session: the first dialogue, then fileAnswers for the input and output
  // questions in turn, then "q". A refused name uses up one answer and the question comes again,
  // so a test must supply a further name after each one it expects to be refused.
  test_support::SessionResult Run(const std::vector<std::string>& fileAnswers) {
    auto answers = FirstDialogueAnswers();
    answers.insert(answers.end(), fileAnswers.begin(), fileAnswers.end());
    answers.push_back("q");
    return RunSession(folder_, Lines(answers));
  }

  TempFolder folder_;
};

const std::string kInputQuestion =
    "The input file must be a plain text file (with the extension \".txt\")\n"
    "   in the same folder as this program.\n"
    "\n"
    "Enter the name of the input file: ";
const std::string kOutputQuestion = "\nEnter the name of the output file: ";

TEST_F(FileSelectionTest, MissingInputFileIsAskedForAgain) {
  // The typed name "folder" is completed to folder.txt, so the directory has to bear the extension
  // to be met at all.
  std::filesystem::create_directory(folder_ / "folder.txt");
  const auto result = Run({"missing", "folder", "data.dat", "data", "out"});
  EXPECT_EQ(result.status, 0);
  // The expected text is one unbroken string. It fixes the order of the messages and also shows
  // that nothing else is printed between a refusal and the next question. data.dat is looked for
  // under that name, without a .txt added.
  EXPECT_NE(result.console.find(kInputQuestion + "\nI can't find the file missing.txt, try again!\n" + kInputQuestion +
                                "\nThe file folder.txt is a folder, not a plain text file, try again!\n" +
                                kInputQuestion + "\nI can't find the file data.dat, try again!\n" + kInputQuestion +
                                kOutputQuestion + test_support::kRunStart),
            std::string::npos)
      << result.console;
}

TEST_F(FileSelectionTest, NewOutputFileIsCreatedWithoutAQuestion) {
  const auto result = Run({"data", "report"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(CountOccurrences(result.console, "already exists"), 0u);
  ASSERT_TRUE(std::filesystem::exists(folder_ / "report.txt"));
  EXPECT_TRUE(ReadFile(folder_ / "report.txt").starts_with("There are "));
}

TEST_F(FileSelectionTest, OverwriteQuestionTakesOnlyYes) {
  struct Case {
    const char* answer;
    bool replaced;
  };
  // The first character decides in these cases: "yes" passes through its 'y', while " y" starts
  // with a space and counts as a no, as does an empty answer.
  const std::vector<Case> cases = {{"y", true}, {"Y", true},   {"yes", true}, {"n", false}, {"N", false},
                                   {"", false}, {"no", false}, {" y", false}, {"x", false}};
  const std::string question =
      "\nEnter the name of the output file: File old.txt already exists. Do you want to overwrite it?\n"
      "Enter \"y\" or \"n\": ";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    WriteFile(folder_ / "old.txt", "previous report\n");
    // The cases share one folder, so a new.txt left by a "no" case would spoil the check that a
    // "yes" case creates none.
    std::filesystem::remove(folder_ / "new.txt");
    // "new" answers the repeated output question after a refusal. After a "yes" it is not needed
    // as a file name, which the missing new.txt confirms.
    const auto result = Run({"data", "old", c.answer, "new"});
    EXPECT_EQ(result.status, 0);
    if (c.replaced) {
      EXPECT_NE(result.console.find(question + test_support::kRunStart), std::string::npos) << result.console;
      EXPECT_TRUE(ReadFile(folder_ / "old.txt").starts_with("There are "));
      EXPECT_FALSE(std::filesystem::exists(folder_ / "new.txt"));
    } else {
      // A refusal brings back the output question at once, without a message, and the old report
      // must stay as it was.
      EXPECT_NE(result.console.find(question + kOutputQuestion + test_support::kRunStart), std::string::npos)
          << result.console;
      EXPECT_EQ(ReadFile(folder_ / "old.txt"), "previous report\n");
      EXPECT_TRUE(std::filesystem::exists(folder_ / "new.txt"));
    }
  }
}

TEST_F(FileSelectionTest, OutputNameThatNamesTheInputFileIsRefusedHoweverSpelt) {
  // The target is relative and is resolved from the folder of the link, so it reaches data.txt
  // beside it.
  std::filesystem::create_symlink("data.txt", folder_ / "alias.txt");
  // A hard link is a second name for the same file and resolves to no other path, so comparing
  // paths, even resolved ones, would miss it; the two files themselves have to be compared.
  ASSERT_EQ(::link((folder_ / "data.txt").c_str(), (folder_ / "hard.txt").c_str()), 0);
  // The spelling sub/../data.txt resolves only if sub exists.
  std::filesystem::create_directory(folder_ / "sub");
  for (const char* name : {"data", "data.txt", "./data.txt", "sub/../data.txt", "alias", "hard"}) {
    SCOPED_TRACE(name);
    // An out.txt left from the previous name would bring up the overwrite question, which these
    // answers do not provide for.
    std::filesystem::remove(folder_ / "out.txt");
    const auto result = Run({"data", name, "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(
        result.console.find(kOutputQuestion + "That is the input file; choose another name for the output file.\n" +
                            kOutputQuestion + test_support::kRunStart),
        std::string::npos)
        << result.console;
    // The check against the input file has to come before the overwrite question; otherwise a user
    // could be asked about replacing the very file being read.
    EXPECT_EQ(CountOccurrences(result.console, "already exists"), 0u);
    EXPECT_EQ(ReadFile(folder_ / "data.txt"), kInputContent);
  }
}

// The reverse of the previous test: here the input is the link and the output is the plain name.
// The names differ, yet writing data.txt would destroy the data read through alias.txt.
TEST_F(FileSelectionTest, AnInputOpenedThroughALinkIsProtectedUnderItsOwnName) {
  std::filesystem::create_symlink("data.txt", folder_ / "alias.txt");
  const auto result = Run({"alias", "data", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.console.find("That is the input file; choose another name for the output file."), std::string::npos);
  EXPECT_EQ(ReadFile(folder_ / "data.txt"), kInputContent);
}

TEST_F(FileSelectionTest, OutputFileThatCannotBeCreatedIsAFailureStopWithTheReason) {
  const auto result = Run({"data", "no-such-folder/out"});
  EXPECT_EQ(result.status, 217);
  // The console must end with these two lines, so a failed creation stops the session instead of
  // asking again. The path appears in full, with the program folder and the added .txt.
  EXPECT_TRUE(result.console.ends_with(kOutputQuestion + "\nHalvorn stopped: Cannot create the output file " +
                                       (folder_ / "no-such-folder/out.txt") + ": No such file or directory\n" +
                                       "The output file " + (folder_ / "no-such-folder/out.txt") +
                                       " was not created.\n"))
      << result.console;
}

TEST_F(FileSelectionTest, NamesThatCannotBeUsedAreRefusedAndAskedForAgain) {
  // Each refused name is followed by its message and the same question
  // again; a good name then goes on as usual.
  ASSERT_EQ(::mkfifo((folder_ / "pipe.txt").c_str(), 0644), 0);
  // Links with a .txt name let the devices be reached by typed names. Reading /dev/zero would
  // never come to an end, and writes to /dev/full fail for want of space.
  std::filesystem::create_symlink("/dev/zero", folder_ / "zero.txt");
  std::filesystem::create_symlink("/dev/full", folder_ / "full.txt");
  std::filesystem::create_directory(folder_ / "folder.txt");
  // With .txt added the name has 255 characters. The message shows the first 60 and counts the
  // folder, one separator and the 255 against the limit of 250.
  const std::string tooLong(251, 'n');
  struct Case {
    const char* label;
    bool input;  // the input question, else the output question
    std::string answer;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty input name", true, "", "\nThe name is empty, try again!\n"},
      {"blank input name", true, "   ", "\nThe name is empty, try again!\n"},
      {"input device", true, "zero", "\nThe file zero.txt is a device, not a plain text file, try again!\n"},
      {"input named pipe", true, "pipe", "\nThe file pipe.txt is a named pipe, not a plain text file, try again!\n"},
      {"input name too long", true, tooLong,
       "\nThe name " + std::string(60, 'n') + "... (255 characters) is too long: with the program folder it makes " +
           std::to_string(folder_.Path().size() + 1 + 255) + " characters, and at most 250 can be used, try again!\n"},
      {"empty output name", false, "", "The name is empty; choose another name for the output file.\n"},
      {"output device", false, "full", "full.txt is a device, not a file; choose another name for the output file.\n"},
      {"output named pipe", false, "pipe",
       "pipe.txt is a named pipe, not a file; choose another name for the output file.\n"},
      {"output folder", false, "folder",
       "folder.txt is a folder, not a file; choose another name for the output file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(folder_ / "out.txt");
    // The bad name goes to the question under test and valid names follow, so that the session can
    // still finish with a report.
    const auto result = c.input ? Run({c.answer, "data", "out"}) : Run({"data", c.answer, "out"});
    EXPECT_EQ(result.status, 0) << result.console;
    const std::string expected = c.input ? kInputQuestion + c.message + kInputQuestion + kOutputQuestion
                                         : kOutputQuestion + c.message + kOutputQuestion + test_support::kRunStart;
    EXPECT_NE(result.console.find(expected), std::string::npos) << result.console;
    EXPECT_TRUE(ReadFile(folder_ / "out.txt").starts_with("There are "));
  }
}

TEST_F(FileSelectionTest, InputThatCannotBeReadIsToldApartFromAMissingOne) {
  // The superuser can read a file whatever its permission bits, so the refusal would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  WriteFile(folder_ / "locked.txt", kInputContent);
  std::filesystem::permissions(folder_ / "locked.txt", std::filesystem::perms::none);
  const auto result = Run({"locked", "data", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(
      result.console.find("\nI can't read the file locked.txt (Permission denied), try again!\n" + kInputQuestion),
      std::string::npos)
      << result.console;
}

TEST_F(FileSelectionTest, FullNamesBeyondTheLimitAreRefusedNeverCut) {
  // The program folder counts towards the 250 characters. A full name of 250
  // is used; one of 251 is refused, and the file named by its first 250
  // characters is neither read nor replaced.
  const std::string folderPart = folder_.Path() + "/";
  // Four characters are left for .txt, which brings the full name to exactly 250. The temporary
  // folder's path has to be short enough for this unsigned subtraction not to wrap.
  const std::string fits(250 - folderPart.size() - 4, 'z');
  WriteFile(folderPart + fits + ".txt", kInputContent);
  // One more 'z' makes the completed name 251 characters long. Its first 250 end in "z.tx", and a
  // file of that name is placed here to reveal any cutting.
  const std::string cut = folderPart + fits + "z.tx";
  WriteFile(cut, "the user's notes\n");
  // The long name is tried at both questions: refused as input, then fits is read, refused as
  // output, then out is written. That makes the two refusals counted below.
  const auto result = Run({fits + "z", fits, fits + "z", "out"});
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(CountOccurrences(result.console, "is too long: with the program folder it makes 251 characters"), 2u)
      << result.console;
  EXPECT_EQ(ReadFile(cut), "the user's notes\n");
  EXPECT_TRUE(ReadFile(folder_ / "out.txt").starts_with("There are "));
}

}  // namespace
}  // namespace halvorn
