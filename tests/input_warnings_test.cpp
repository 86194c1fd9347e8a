// Input files that read but are plainly not what the user meant: each gets
// its warning on the warnings stream (standard error in the program), while
// the console and the report stay exactly as they are without warnings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "observed/input_reader.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::AnswersUpToTheMenu;
using test_support::Lines;
using test_support::ReadFile;
using test_support::TempFolder;

// An empty list means that nothing at all may be written to the warnings stream. The entries leave
// out the closing full stop too, which the test adds.
struct OddFile {
  const char* label;
  std::string content;
  std::vector<std::string> warnings;  // after "Warning: the input file data.txt: "
};

// The first dialogue gives a sequence length of 2000.
const std::vector<OddFile> kOddFiles = {
    {"clear class letters and words", "g\n6\n77 P\n96 F   outgroup differs\n102 fixed\n119 p\n150 Poly\n254 f\n", {}},
    {"positions out of order",
     "g\n4\n10 P\n30 F\n20 P\n40 F\n",
     {"the positions are not in ascending order: site 3 (position 20) follows site 2 (position 30); the analysis "
      "takes the sites in the order of the file"}},
    {"a position repeated, twice",
     "g\n5\n10 P\n10 F\n20 P\n20 F\n30 P\n",
     {"the positions are not in ascending order: site 2 (position 10) follows site 1 (position 10) (2 such pairs in "
      "all); the analysis takes the sites in the order of the file"}},
    {"positions below 1",
     "g\n4\n-5 P\n0 F\n10 P\n20 F\n",
     {"site 1 (position -5) lies below position 1 (2 sites in all); positions count from 1"}},
    {"positions beyond the sequence length",
     "g\n4\n10 P\n2000 F\n2001 P\n2500 F\n",
     {"site 3 (position 2001) lies beyond the sequence length of 2000 nucleotides (2 sites in all)"}},
    {"more site lines than the count states",
     "g\n2\n10 P\n20 F\n30 P\n\n  40 F\nthe end\n",
     {"it states 2 variable sites but has 2 more site lines after them; they are ignored"}},
    {"one more site line",
     "g\r\n2\r\n10 P\r\n20 F\r\n30 P\r\n",
     {"it states 2 variable sites but has 1 more site line after them; it is ignored"}},
    {"class letters from inside words",
     "g\n4\n\n99 snp\n100 replacement F\n101 F\n102 outgroup F\n",
     {"line 4 (\"99 snp\") takes its class letter p from inside the word \"snp\": the site is read as a polymorphism",
      "line 5 (\"100 replacement F\") takes its class letter p from inside the word \"replacement\": the site is read "
      "as a polymorphism",
      "line 7 (\"102 outgroup F\") takes its class letter p from inside the word \"outgroup\": the site is read as a "
      "polymorphism"}},
};

TEST(InputWarningsTest, OddFilesAreWarnedOfAndAnalysedAsBefore) {
  for (const OddFile& c : kOddFiles) {
    SCOPED_TRACE(c.label);
    // A fresh folder holds no results.txt, so the scripted answers need no "y" for replacing one.
    TempFolder folder;
    test_support::WriteFile(folder / "data.txt", c.content);
    auto answers = AnswersUpToTheMenu();
    answers.push_back("q");

    std::ostringstream warnings;
    SessionOptions options;
    options.warnings = &warnings;
    // The 3 is the seed. The silent session below must use the same one, or the two reports could
    // differ by their random draws alone.
    const auto warned = test_support::RunSession(folder, Lines(answers), 3, options);
    const std::string report = ReadFile(folder / "results.txt");
    EXPECT_EQ(warned.status, 0) << warned.console;

    // The warnings are joined in the order of the list and compared as one text, so a missing,
    // extra or reordered warning fails the case.
    std::string expected;
    for (const std::string& w : c.warnings) expected += "Warning: the input file data.txt: " + w + ".\n";
    EXPECT_EQ(warnings.str(), expected);

    TempFolder silentFolder;
    test_support::WriteFile(silentFolder / "data.txt", c.content);
    // No options are passed, so this session gets no warnings stream from the test; its console
    // and report are the standard that the warned session must match.
    const auto silent = test_support::RunSession(silentFolder, Lines(answers), 3);
    EXPECT_EQ(warned.console, silent.console);
    EXPECT_EQ(report, ReadFile(silentFolder / "results.txt"));
  }
}

TEST(InputWarningsTest, NotPlainTextAndLongItemsAreRefusedWithAShortMessage) {
  struct Case {
    const char* label;
    std::string content;
    std::string message;
  };
  // The explicit length of 10 is needed because the text holds NUL characters, at the first of
  // which a plain conversion from a C string would end. The literal is split before the 2 because
  // "\02" would be read as a single octal escape.
  const std::string utf16 = std::string(
      "\xFF\xFEg\0\n\0"
      "2\0\n\0",
      10);
  // A refused item is quoted in a form fit for a message: the million digits and the x make
  // 1000001 characters, of which the first 60 are shown with the total, and each 0x7f character
  // becomes a question mark.
  const std::vector<Case> cases = {
      {"UTF-16 with its byte-order mark", utf16,
       "The input file data.txt cannot be analysed: it is not plain text (its first line holds a UTF-16 byte-order "
       "mark or NUL characters); save it as plain text (ASCII or UTF-8)"},
      {"NUL characters", std::string("g\0e\0n\0e\n2\n1 P\n2 F\n", 16),
       "The input file data.txt cannot be analysed: it is not plain text (its first line holds a UTF-16 byte-order "
       "mark or NUL characters); save it as plain text (ASCII or UTF-8)"},
      {"a position of a million digits", "g\n2\n" + std::string(1000000, '7') + "x P\n",
       "Invalid input in the input file data.txt: the position of site 1 is \"" + std::string(60, '7') +
           "... (1000001 characters)\", not a whole number"},
      {"control characters in an item", "g\n2\n1\x7f\x7f P\n",
       "Invalid input in the input file data.txt: the position of site 1 is \"1??\", not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream in(c.content);
    try {
      ReadInputFile(in, "data.txt");
      ADD_FAILURE() << "the file was accepted";
    } catch (const FailureStop& stop) {
      // Comparing the whole message also proves that the long item was shortened, which a search
      // for a part of it would not.
      EXPECT_EQ(std::string(stop.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace halvorn
