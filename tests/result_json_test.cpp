/*
 * Runs the command line on the example input and checks the JSON record that comes out. Most tests
 * get their text from RunExample, so they parse records the program itself wrote, not hand-made
 * ones. ReadResultJson turns that text into a document, which is then rendered, written out again
 * or inspected; edited copies of the text must make it throw. Each run works in a temporary folder
 * of its own, so outputs of one run cannot stand in for those of another.
 */
#include "records/result_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "command_harness.h"
#include "common/console.h"
#include "common/output_file.h"
#include "report/run_driver.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// A run of the example through the command line: its report and JSON record.
struct WrittenRun {
  std::string report;
  std::string json;
};

// Seed, sizes and replicate count are fixed here, and callers vary only what they pass in more,
// which goes after the fixed arguments. A recombination option has to be among them, as none is
// set here. The status check is an EXPECT because the ASSERT macros need a function that returns
// void.
WrittenRun RunExample(const TempFolder& folder, const std::vector<std::string>& more,
                      std::optional<std::string> sourceDateEpoch = std::nullopt) {
  WriteFile(folder / "example.txt", ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"));
  std::vector<std::string> args = {"run",
                                   "--input",
                                   folder / "example.txt",
                                   "--output",
                                   folder / "r.txt",
                                   "--json",
                                   folder / "r.json",
                                   "--sequences",
                                   "12",
                                   "--length",
                                   "2400",
                                   "--replicates",
                                   "60",
                                   "--seed",
                                   "7"};
  args.insert(args.end(), more.begin(), more.end());
  HostEnvironment host = TestHost(folder);
  host.sourceDateEpoch = std::move(sourceDateEpoch);
  const auto run = Halvorn(args, host);
  EXPECT_EQ(run.status, 0) << run.err;
  return {ReadFile(folder / "r.txt"), ReadFile(folder / "r.json")};
}

std::string RenderedReport(const GeneResult& result, const TempFolder& folder) {
  std::istringstream in;
  std::ostringstream screen;
  // The console reads an empty stream and its screen text is dropped; only the file is compared.
  Console summary(in, screen, false);
  OutputFile output;
  output.Create(folder / "rendered.txt");
  RenderReport(result, summary, output);
  // Closed before it is read back, so that the whole text is in the file.
  output.Close();
  return ReadFile(folder / "rendered.txt");
}

// Read back, a record renders the report it was written with and writes
// itself again byte for byte: with and without G-tests, graphs with and
// without G-values, independent streams, and without provenance.
TEST(ResultJsonTest, ReadBackRendersTheSameReportAndRecord) {
  const std::vector<std::vector<std::string>> cases = {
      {"--recombination", "0,2.5,10", "--graph", "12", "--graph", "3"},
      {"--recombination", "4", "--streams", "independent", "--no-provenance"},
      {"--recombination", "0.1,0.001,499.99", "--graph", "40"},
  };
  for (const auto& more : cases) {
    // A new folder for each case keeps an earlier r.txt or r.json from being read by mistake.
    TempFolder folder;
    const WrittenRun written = RunExample(folder, more);
    const ResultDocument document = ReadResultJson(written.json);
    EXPECT_EQ(RenderedReport(document.result, folder), written.report) << more.front();
    EXPECT_EQ(ResultJsonText(document), written.json) << more.front();
  }
}

TEST(ResultJsonTest, ProvenanceIsOneKeyThatCanBeLeftOut) {
  TempFolder folder;
  const auto with = ReadResultJson(RunExample(folder, {"--recombination", "1"}).json);
  // Stops the test here if the key is absent, since the next lines dereference the optional.
  ASSERT_TRUE(with.provenance);
  EXPECT_EQ(with.provenance->time, "2025-12-17T19:33:20Z");
  ASSERT_GE(with.provenance->command.size(), 2u);
  EXPECT_EQ(with.provenance->command[1], "run");  // after the program's path
  TempFolder other;
  const auto without = ReadResultJson(RunExample(other, {"--recombination", "1", "--no-provenance"}).json);
  EXPECT_FALSE(without.provenance);
  TempFolder epoch;
  const auto fixed = ReadResultJson(RunExample(epoch, {"--recombination", "1"}, "86400").json);
  // 86400 seconds are one day, so the epoch gives midnight of the second day of 1970 in place of
  // the host's time used above.
  EXPECT_EQ(fixed.provenance->time, "1970-01-02T00:00:00Z");
}

TEST(ResultJsonTest, ABadSourceDateEpochIsRefusedBeforeAnyFile) {
  // Trailing letters and a minus sign are refused, and so is a number too large: twenty nines
  // exceed the largest unsigned 64-bit value, about 1.8e19.
  for (const std::string epoch : {"", "12x", "-5", "99999999999999999999"}) {
    TempFolder folder;
    WriteFile(folder / "example.txt", ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"));
    HostEnvironment host = TestHost(folder);
    host.sourceDateEpoch = epoch;
    const auto run = Halvorn({"run", "--input", folder / "example.txt", "--output", folder / "r.txt", "--sequences",
                              "12", "--length", "2400", "--recombination", "1", "--replicates", "5"},
                             host);
    EXPECT_EQ(run.status, 2) << epoch;
    EXPECT_NE(run.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << run.err;
    // The missing report shows that the refusal came before the output was created.
    EXPECT_FALSE(std::filesystem::exists(folder / "r.txt")) << epoch;
  }
}

// A record that does not describe a result is refused with a message, never read half.
TEST(ResultJsonTest, RefusesRecordsThatDisagreeWithThemselves) {
  TempFolder folder;
  const std::string json = RunExample(folder, {"--recombination", "0,10"}).json;
  // Replaces the first match only. A pattern that is not found fails the test by itself, so a
  // change in the record's format cannot turn a case into a silent no-op.
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = json;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // Each edit breaks one thing. For example, 61 completed replicates exceed the 60 that were asked
  // for, an added X makes the class string one character too long, and the last case leaves a
  // closing brace that no longer matches its opening bracket.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"format_version\": 1", "\"format_version\": 2"},
      {"\"null_model\": \"classic\"", "\"null_model\": \"other\""},
      {"\"completed\": 60", "\"completed\": 61"},
      {"\"classes\": \"", "\"classes\": \"X"},
      {"\"streams\": \"one\"", "\"streams\": \"two\""},
      {"\"program\": \"halvorn\"", "\"program\": 5"},
      {"{", "["},
  };
  for (const auto& [from, to] : cases) {
    EXPECT_THROW(ReadResultJson(edited(from, to)), ResultJsonError) << to;
  }
}

}  // namespace
}  // namespace halvorn
