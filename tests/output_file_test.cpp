// The output file written section by section: not created before its first
// section, each section in the file once finished, a section cut short
// dropped, a failed write reported and cut off, and a truthful account of
// what the file holds after a stop.
#include "common/output_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/errors.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

TEST(OutputFileTest, TheFileIsCreatedWithItsFirstSectionAndEachSectionIsWrittenWhenFinished) {
  TempFolder folder;
  const std::string path = folder / "report.txt";
  OutputFile output;
  output.Name(path, false);
  output.WriteLine("first");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(output.StateAfterStop(), "The output file " + path + " was not created.");
  output.FinishSection();
  EXPECT_EQ(ReadFile(path), "first\n");
  output.Write("second, ");
  output.WriteLine("unfinished");
  EXPECT_EQ(ReadFile(path), "first\n");
  output.DiscardSection();
  output.WriteLine("third");
  output.FinishSection();
  output.FinishSection();  // nothing under way: nothing written
  EXPECT_EQ(ReadFile(path), "first\nthird\n");
  EXPECT_EQ(output.FinishedBytes(), 12u);
  EXPECT_EQ(output.StateAfterStop(),
            "The output file " + path + " holds every section of the report finished before the stop.");
  output.WriteLine("closing finishes the section under way");
  output.Close();
  EXPECT_EQ(ReadFile(path), "first\nthird\nclosing finishes the section under way\n");
}

TEST(OutputFileTest, AnExistingFileIsEmptiedOnlyWhenTheFirstSectionIsWritten) {
  TempFolder folder;
  const std::string path = folder / "old.txt";
  WriteFile(path, "the old report\n");
  {
    OutputFile output;
    output.Name(path, true);
    output.WriteLine("a section that is never finished");
    EXPECT_EQ(output.StateAfterStop(), "The output file " + path + " was left as it was.");
  }
  EXPECT_EQ(ReadFile(path), "the old report\n");
  OutputFile output;
  output.Name(path, true);
  output.WriteLine("new");
  output.FinishSection();
  EXPECT_EQ(ReadFile(path), "new\n");
}

TEST(OutputFileTest, AFullDiskIsReportedAtTheSectionThatFailed) {
  OutputFile output;
  output.Name("/dev/full", true);
  output.WriteLine("There are 25 runs");
  try {
    output.FinishSection();
    ADD_FAILURE() << "the write succeeded";
  } catch (const FailureStop& stop) {
    EXPECT_EQ(std::string(stop.what()), "Cannot write the output file /dev/full: No space left on device");
  }
  // Nothing was written: the account says so.
  EXPECT_EQ(output.StateAfterStop(), "The output file /dev/full is empty.");
  EXPECT_NO_THROW(output.Close());
}

TEST(OutputFileTest, WritingNothingPassesNoNullPointerToTheSystem) {
  // An empty text has no storage; it must not reach a write call.
  TempFolder folder;
  OutputFile output;
  output.Create(folder / "empty.txt");
  output.Write({});
  output.WriteLine({});
  output.Close();
  EXPECT_EQ(ReadFile(folder / "empty.txt"), "\n");
}

TEST(OutputFileTest, ANamedPipeWithoutReaderIsAnErrorNotAWait) {
  TempFolder folder;
  const std::string path = folder / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  OutputFile output;
  output.Name(path, true);
  output.WriteLine("x");
  EXPECT_THROW(output.FinishSection(), FailureStop);
}

}  // namespace
}  // namespace halvorn
