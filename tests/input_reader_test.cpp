// Reading the input file: its format, its line ends, and every file it refuses.
#include "observed/input_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "session_harness.h"

namespace halvorn {
namespace {

// The name "data.txt" is passed along because refusals quote it, so the expected messages further
// down must use the same name.
ObservedData Read(const std::string& content) {
  std::istringstream in(content);
  return ReadInputFile(in, "data.txt");
}

// Site i sits at index i and element 0 is not a site, hence the + 1. The range runs to the end of
// the vector, so comparing it with an expected string also fails if the reader leaves spare
// elements after the last site.
std::string ClassesOf(const ObservedData& data) {
  return std::string(data.MyRealPoly.begin() + 1, data.MyRealPoly.end());
}

std::vector<LongInt> PositionsOf(const ObservedData& data) {
  return std::vector<LongInt>(data.MySiteNumber.begin() + 1, data.MySiteNumber.end());
}

// The expected totals are not stored here; the test works them out from positions and classes,
// which hold one entry per site.
struct ReadCase {
  const char* label;
  std::string content;
  std::string geneName;
  std::vector<LongInt> positions;
  std::string classes;
};

TEST(InputReaderTest, ReadsEveryFormOfTheFormat) {
  const std::string longName(300, 'g');
  // One blank, 61 dots and the P make 63 characters, the last place where a class letter still
  // counts.
  const std::string letterAt63 = " " + std::string(61, '.') + "P";  // the 63rd character after the position
  // The first of p, P, f, F after the position decides, even inside a word: "snp" gives P, "diff"
  // gives F, and the p of "outgroup" after an f changes nothing. An empty first line is an empty
  // gene name, while empty lines after it are skipped. A name is cut to 250 characters. Positions
  // may be unordered or negative without being refused.
  const std::vector<ReadCase> cases = {
      {"plain", "Gene X\n3\n5 P\n9 F\n12 p\n", "Gene X", {5, 9, 12}, "PFP"},
      {"first letter wins", "g\n2\n45 Polymorphic but fixed\n46 fixed, polymorphic\n", "g", {45, 46}, "PF"},
      {"letter inside a word", "g\n2\n17 snp\n18 diff\n", "g", {17, 18}, "PF"},
      {"tabs, blanks and comments", "g\n2\n\t7\t\tP  first site\n   8    f # outgroup differs\n", "g", {7, 8}, "PF"},
      {"CR line ends", "g\r2\r1 P\r2 F\r", "g", {1, 2}, "PF"},
      {"CRLF line ends", "g\r\n2\r\n1 P\r\n2 F\r\n", "g", {1, 2}, "PF"},
      {"mixed line ends", "g\r\n2\r1 P\n2 F", "g", {1, 2}, "PF"},
      {"empty lines skipped", "g\n\n\n2\n\n\r\n1 P\n\n\n2 F\n", "g", {1, 2}, "PF"},
      {"empty gene name", "\n2\n1 P\n2 F\n", "", {1, 2}, "PF"},
      {"300-character gene name", longName + "\n2\n1 P\n2 F\n", std::string(250, 'g'), {1, 2}, "PF"},
      {"count followed by words", "g\n2 variable sites\n1 P\n2 F\n", "g", {1, 2}, "PF"},
      {"count on the first lines after the name", "g\n  +2\n1 P\n2 F\n", "g", {1, 2}, "PF"},
      {"letter as the 63rd character", "g\n2\n1" + letterAt63 + "\n2 F\n", "g", {1, 2}, "PF"},
      {"positions kept as read", "g\n4\n40000 P\n50000 F\n3 P\n-7 F\n", "g", {40000, 50000, 3, -7}, "PFPF"},
      {"nothing after the last site is read", "g\n2\n1 P\n2 F\nnot a site\n", "g", {1, 2}, "PF"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ObservedData data = Read(c.content);
    EXPECT_EQ(data.GeneName, c.geneName);
    EXPECT_EQ(data.NumVarSites, static_cast<LongInt>(c.positions.size()));
    EXPECT_EQ(PositionsOf(data), c.positions);
    EXPECT_EQ(ClassesOf(data), c.classes);
    // For "PFPF" this gives 2 polymorphisms, which leaves 4 - 2 = 2 fixed differences.
    const auto poly = static_cast<LongInt>(std::count(c.classes.begin(), c.classes.end(), 'P'));
    EXPECT_EQ(data.NumPoly, poly);
    EXPECT_EQ(data.NumFixed, data.NumVarSites - poly);
  }
}

TEST(InputReaderTest, ReadsTheLargestFile) {
  const ObservedData data = Read(test_support::AlternatingInput(2000));
  EXPECT_EQ(data.NumVarSites, 2000);
  EXPECT_EQ(data.NumPoly, 1000);
  EXPECT_EQ(data.NumFixed, 1000);
  // The last of the 2000 sites has index 2000, not 1999, so the vector needs at least 2001
  // elements.
  EXPECT_EQ(data.MySiteNumber[2000], 20000);
}

struct RefusalCase {
  const char* label;
  std::string content;
  std::string message;
};

TEST(InputReaderTest, RefusesFilesThatCannotBeAnalysed) {
  // One dot more than in the accepted case: 1 + 62 + 1 = 64 characters, so the P lies just outside
  // the stretch that is searched.
  const std::string letterAt64 = " " + std::string(62, '.') + "P";  // the 64th character after the position
  const std::string cannot = "The input file data.txt cannot be analysed: ";
  // The count is judged before any site line is needed: the "-3" file has none and still gets the
  // message about its count. A number must fill its whole item up to the next blank or line end,
  // so "2.0" and "12F" are refused although "2 variable sites" is accepted. The search for a
  // letter stops at the line end, and a trailing empty line is not counted as a site. 2147483648
  // is one above the largest signed 32-bit value.
  const std::vector<RefusalCase> cases = {
      {"more than 2000 sites", test_support::AlternatingInput(2001),
       cannot + "it states 2001 variable sites; at most 2000 can be analysed"},
      {"no count", "g\n\n\n", cannot + "it ends before the number of variable sites"},
      {"empty file", "", cannot + "it ends before the number of variable sites"},
      {"count of 0", "g\n0\n1 P\n",
       cannot + "it states 0 variable sites; the analysis needs at least one polymorphism and one fixed difference"},
      {"negative count", "g\n-3\n",
       cannot + "it states -3 variable sites; the analysis needs at least one polymorphism and one fixed difference"},
      {"unclassified site", "g\n2\n1 P\n45 xyz\n",
       cannot + "site 2 (position 45) has none of the letters p, P, f, F in the 63 characters after its position"},
      {"letter after the 63rd character", "g\n2\n1" + letterAt64 + "\n2 F\n",
       cannot + "site 1 (position 1) has none of the letters p, P, f, F in the 63 characters after its position"},
      {"letter on the next line", "g\n2\n1\nP\n2 F\n",
       cannot + "site 1 (position 1) has none of the letters p, P, f, F in the 63 characters after its position"},
      {"last line without its letter or line end", "g\n2\n1 P\n2",
       cannot + "site 2 (position 2) has none of the letters p, P, f, F in the 63 characters after its position"},
      {"file ends early", "g\n3\n1 P\n2 F\n\n", cannot + "it ends after 2 of its 3 site lines"},
      {"no polymorphism", "g\n2\n1 F\n2 f\n", cannot + "it has no polymorphism; the analysis needs at least one"},
      {"no fixed difference", "g\n2\n1 P\n2 p\n",
       cannot + "it has no fixed difference; the analysis needs at least one"},
      {"malformed count", "g\nmany\n",
       "Invalid input in the input file data.txt: the number of variable sites is \"many\", not a whole number"},
      {"count with a decimal point", "g\n2.0\n",
       "Invalid input in the input file data.txt: the number of variable sites is \"2.0\", not a whole number"},
      {"letter glued to the position", "g\n2\n1 P\n12F\n",
       "Invalid input in the input file data.txt: the position of site 2 is \"12F\", not a whole number"},
      {"position beyond 32 bits", "g\n2\n1 P\n2147483648 F\n",
       "Invalid input in the input file data.txt: the position of site 2 is \"2147483648\", not a whole number"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      Read(c.content);
      // This records the failure without leaving the loop, so the remaining cases still run. An
      // exception of a type other than FailureStop is not caught here and fails the test.
      ADD_FAILURE() << "the file was accepted";
    } catch (const FailureStop& stop) {
      EXPECT_EQ(std::string(stop.what()), c.message);
    }
  }
}

TEST(InputReaderTest, RefusedFileStopsTheSessionBeforeTheOutputFileIsTouched) {
  // A new output file is not created; an existing one the user agreed to
  // replace keeps its old report.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing output file" : "new output file");
    test_support::TempFolder folder;
    test_support::WriteFile(folder / "data.txt", "g\n2\n1 P\n2 P\n");
    if (existed) test_support::WriteFile(folder / "results.txt", "the old report\n");
    auto answers = test_support::AnswersUpToTheMenu();
    // The "y" agrees to replace the existing file; with no such file there is nothing to agree to,
    // so the script leaves it out.
    if (existed) answers.push_back("y");
    answers.push_back("q");
    const auto result = test_support::RunSession(folder, test_support::Lines(answers));
    EXPECT_EQ(result.status, 217);
    // Only the end of the console text is compared, since the dialogue comes before it. The
    // closing sentence must match what happened on disk, which the checks after this one confirm.
    EXPECT_TRUE(result.console.ends_with(
        "\nHalvorn stopped: The input file data.txt cannot be analysed: it has no fixed difference; the analysis "
        "needs at least one\nThe output file " +
        (folder / "results.txt") + (existed ? " was left as it was.\n" : " was not created.\n")))
        << result.console;
    if (existed) {
      EXPECT_EQ(test_support::ReadFile(folder / "results.txt"), "the old report\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder / "results.txt"));
    }
  }
}

}  // namespace
}  // namespace halvorn
