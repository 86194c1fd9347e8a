// The command line through HalvornMain, in-process: `run` against the
// interactive session with the same seed and answers, its table and JSON
// against its report, usage errors, output paths that name the input file,
// failure stops and the progress display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/halvorn_main.h"
#include "cli/terminal_progress.h"
#include "command_harness.h"
#include "session_harness.h"
#include "significance/run_settings.h"
#include "sim/divergence_time.h"

namespace halvorn {
namespace {

using test_support::CommandResult;
using test_support::FilesIn;
using test_support::Halvorn;
using test_support::Lines;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// Read from the bundled examples folder on each call, not from a test's own copy, so it also
// serves as the reference when a test checks that its copy was left unchanged.
std::string ExampleInput() { return ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"); }

// The warning of a classic run with recombination on the example (n = 12,
// 30 polymorphisms, 25 fixed differences).
std::string ExampleWarning() {
  // Built by the program's own functions, so a comparison with it shows that the warning appears,
  // alone and with the right numbers, but not that its wording is right. The last argument says
  // that the run has recombination.
  return ClassicModelWarning(SimulationDivergenceTime(NullModel::kCoalescent, 12, 30, 25), true);
}

// Each test gets a new temporary folder holding a copy of the example, and a made-up host. Tests
// start from RunArgs, add options through With or overwrite single values, run the command through
// Halvorn, then read the files back from the folder. A test that needs another clock, seed or
// terminal changes its own host_ first.
class CommandLineTest : public ::testing::Test {
 protected:
  // The input is a copy, so tests that name the input as an output put only this file at risk and
  // not the bundled example.
  void SetUp() override { WriteFile(folder_ / "example.txt", ExampleInput()); }

  // The run options that answer the dialogue as InteractiveAnswers does.
  std::vector<std::string> RunArgs(const std::string& report) const {
    // The order matters to callers. Each value directly follows its option, so a test can find an
    // option and overwrite the next element. The two --graph pairs stay last, so cutting four
    // elements removes both graphs. No --seed is given, so a run without one takes 4242 from
    // TestHost.
    return {"run",
            "--input",
            folder_ / "example.txt",
            "--output",
            folder_ / report,
            "--sequences",
            "12",
            "--length",
            "2400",
            "--recombination",
            "0,2.5,10",
            "--replicates",
            "200",
            "--ingroup-species",
            "D. melanogaster",
            "--outgroup-species",
            "D. simulans",
            "--graph",
            "12",
            "--graph",
            "3"};
  }
  // In the dialogue's order, which differs from RunArgs: the outgroup species comes before the
  // ingroup, and the number of recombination parameters (3) comes before the values. File names
  // are given without .txt; the answer interactive produces interactive.txt. Each g is followed by
  // a window size and a y, and q ends the session.
  static std::vector<std::string> InteractiveAnswers() {
    return {"D. simulans", "D. melanogaster", "12", "2400", "3", "0", "2.5", "10", "200",
            "example",     "interactive",     "g",  "12",   "y", "g", "3",   "y",  "q"};
  }
  // Takes args by value, so the caller's list stays as it was. The additions go at the end, after
  // the graphs.
  static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Must stay declared before host_: members are initialised in the order of declaration, and
  // host_ is built from this folder.
  TempFolder folder_;
  HostEnvironment host_ = TestHost(folder_);
};

// Besides an ordinary seed, the loop takes 0 and 4294967295, the two ends of the range that --seed
// accepts.
TEST_F(CommandLineTest, RunWritesTheInteractiveSessionsReportByteForByte) {
  for (const std::uint32_t seed : {20261217u, 0u, 4294967295u}) {
    SCOPED_TRACE(seed);
    // The session's answers have no reply to the overwrite question, so a report left by the
    // previous seed would shift each later answer by one. On the first pass there is no file, and
    // remove just returns false.
    std::filesystem::remove(folder_ / "interactive.txt");
    const auto session = test_support::RunSession(folder_, Lines(InteractiveAnswers()), seed);
    ASSERT_EQ(session.status, 0) << session.console;
    // run.txt is still there from the previous seed, so from the second pass on the run needs
    // --force to replace it.
    const auto run = Halvorn(With(RunArgs("run.txt"), {"--seed", std::to_string(seed), "--force"}), host_);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = ReadFile(folder_ / "run.txt");
    EXPECT_EQ(report, ReadFile(folder_ / "interactive.txt"));
    EXPECT_NE(report.find("Sliding window of  12"), std::string::npos);

    // The console summary is the dialogue's, from the settings to the critical values and each graph's plot.
    const std::size_t from = session.console.find("\nNumber of sequences from");
    // The search for the menu starts at the settings, because the cut must end at the first menu
    // after them and not at an earlier one.
    const std::size_t to = session.console.find(test_support::kMenu, from);
    EXPECT_NE(run.out.find(session.console.substr(from, to - from)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("seed " + std::to_string(seed)), std::string::npos);
    EXPECT_NE(run.out.find("The graph's P-values are taken against recombination parameter"), std::string::npos);
    // Standard error is not a terminal: no progress, only the classic
    // model's warning (recombination, and a split of 1.2 x 4N generations).
    EXPECT_EQ(run.err, ExampleWarning());
    // ExampleWarning comes from the program's own code, so this fixed piece of text is what pins
    // the wording and the rate shown for the example.
    EXPECT_NE(run.err.find("rejected 15.0% of null genes"), std::string::npos) << run.err;
  }
}

// The same dialogue runs three times: seeded by a clock at 977, by --seed 977 and by the host's
// clock set to 977. Reports and consoles must agree, which shows that the clock's seconds are used
// directly as the seed and that --seed takes their place.
TEST_F(CommandLineTest, SeedAloneRunsTheInteractiveProgramAsTheClockWould) {
  // One recombination parameter, 5, with 60 replicates, then a single graph of window size 20.
  const std::string answers = Lines({"B", "A", "12", "2400", "1", "5", "60", "example", "report", "g", "20", "y", "q"});
  const auto clocked = test_support::RunSession(folder_, answers, 977);
  const std::string clockedReport = ReadFile(folder_ / "report.txt");
  // The first session left report.txt behind, so one more y follows the report's name here to
  // allow overwriting it.
  const auto seeded =
      Halvorn({"--seed", "977"}, host_,
              Lines({"B", "A", "12", "2400", "1", "5", "60", "example", "report", "y", "g", "20", "y", "q"}));
  EXPECT_EQ(seeded.status, 0);
  // The second session answered the overwrite question; otherwise the bytes are the same.
  EXPECT_EQ(ReadFile(folder_ / "report.txt"), clockedReport);
  // The comparison starts at the settings because the text before them differs: only the second
  // session was asked about overwriting.
  EXPECT_EQ(seeded.out.substr(seeded.out.find("Number of sequences from")),
            clocked.console.substr(clocked.console.find("Number of sequences from")));

  // No arguments: the interactive program seeded from the host's clock.
  host_.clockSeconds = 977;
  // This session meets an existing report just as the seeded one did, so here the whole console
  // can be compared from its first byte.
  const auto plain = Halvorn(
      {}, host_, Lines({"B", "A", "12", "2400", "1", "5", "60", "example", "report", "y", "g", "20", "y", "q"}));
  EXPECT_EQ(plain.out, seeded.out);
}

// Reads a tab-separated table into rows of fields.
std::vector<std::vector<std::string>> ReadTable(const std::string& text) {
  // Splits at tabs only and knows no quoting. The newline that ends the text adds no extra row.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Starting with one empty field makes a line with n tabs give n + 1 fields, so empty fields
    // count too: a, tab, tab, b gives three fields, the middle one empty. That keeps the
    // comparison of row length with header length meaningful.
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// Formats a number as the report prints it, padded with spaces on the left up to width.
// Fixed(12.34567, 4, 8) gives 12.3457 with one space before it; a width of 0 adds no padding.
std::string Fixed(double value, int decimals, int width = 0) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%*.*f", width, decimals, value);
  return text.data();
}

// One run writes the report, the table and the JSON. The test then rebuilds the report's lines
// from the numbers in the other two and looks for them in the report, so a value that differs in
// any of the three, beyond the report's rounding, fails the search.
TEST_F(CommandLineTest, TableAndJsonHoldTheReportsValues) {
  const auto run = Halvorn(With(RunArgs("report.txt"), {"--seed", "31", "--table", folder_ / "results.tsv", "--json",
                                                        folder_ / "results.json"}),
                           host_);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadFile(folder_ / "report.txt");
  const auto table = ReadTable(ReadFile(folder_ / "results.tsv"));
  const auto json = nlohmann::json::parse(ReadFile(folder_ / "results.json"));

  // The header and one row for each of the recombination parameters 0, 2.5 and 10.
  ASSERT_EQ(table.size(), 4u);
  const auto& head = table[0];
  // Fields are looked up by header name, so the test doesn't depend on the order of the columns.
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  };
  for (std::size_t r = 1; r <= 3; ++r) {
    const auto& row = table[r];
    // An assertion, not an expectation: the lookups below use positions found in the header, which
    // are valid for the row only if both have the same length.
    ASSERT_EQ(row.size(), head.size());
    EXPECT_EQ(row[column("gene")], "Example gene");
    EXPECT_EQ(row[column("seed")], "31");
    EXPECT_EQ(row[column("replicates")], "200");
    // The report's results row, rebuilt from the table's full-precision values.
    std::array<char, 128> line{};
    // The report shows k / B; the table (k + 1) / (B + 1) with k and B beside it.
    const auto share = [&](const std::string& test) {
      // With k = 9 and b = 200 the table's P-value is 10 / 201 = 0.049751, while the report shows
      // 9 / 200 = 0.0450. Returning k / b gives the number to look for in the report.
      const double k = std::stod(row[column("k_" + test)]);
      const double b = std::stod(row[column("b_" + test)]);
      EXPECT_DOUBLE_EQ(std::stod(row[column("p_" + test)]), (k + 1.0) / (b + 1.0)) << test;
      // Each of the four tests counts the full 200 replicates; the report's share would have
      // another divisor if some had been left out.
      EXPECT_EQ(b, 200.0);
      return k / b;
    };
    // The widths are the report's own: 6 characters for the parameter and 12 for each share, so
    // 2.5 must appear as 2.50 after two spaces. The newlines around the text in the search make it
    // match a whole line.
    std::snprintf(line.data(), line.size(), "%6.2f%12.4f%12.4f%12.4f%12.4f", std::stod(row[column("recombination")]),
                  share("max_g"), share("runs"), share("ks"), share("avg_g"));
    EXPECT_NE(report.find(std::string("\n") + line.data() + "\n"), std::string::npos) << line.data();
    std::snprintf(line.data(), line.size(), "%6.2f%17.1f%10.1f", std::stod(row[column("recombination")]),
                  std::stod(row[column("critical_g_5_percent")]), std::stod(row[column("critical_g_1_percent")]));
    // No newline ends the searched text, so this matches the start of a line, and the report may
    // have more after the two critical values.
    EXPECT_NE(report.find(std::string("\n") + line.data()), std::string::npos) << line.data();

    // The JSON array starts at 0 and has no header, so table row r belongs to element r - 1.
    const auto& result = json["results"][r - 1];
    // Seventeen decimals are compared, so a P-value rounded to fewer digits in just one of the two
    // files would show.
    EXPECT_EQ(Fixed(result["p_values"]["max_g"], 17), Fixed(std::stod(row[column("p_max_g")]), 17));
    EXPECT_EQ(std::to_string(result["counts"]["runs"].get<int>()), row[column("k_runs")]);
    EXPECT_EQ(result["replicates"]["ks"].get<int>(), 200);
    EXPECT_EQ(row[column("null_model")], "classic");
    // The table writes the flag as the word TRUE, the JSON as a real boolean.
    EXPECT_EQ(result["graph_parameter"].get<bool>(), row[column("graph_parameter")] == "TRUE");
  }
  const auto& observedRow = table[1];
  // Fixed pads the value to 8 characters, as the report does, so the spaces before the number must
  // match as well.
  EXPECT_NE(report.find("maximum sliding G value is " + Fixed(std::stod(observedRow[column("observed_max_g")]), 4, 8)),
            std::string::npos);
  EXPECT_NE(report.find("statistic is " + Fixed(std::stod(observedRow[column("observed_ks")]), 6)), std::string::npos);
  EXPECT_EQ(json["observed"]["runs"].get<int>(), std::stoi(observedRow[column("observed_runs")]));

  // Exactly one parameter is the graph's, in the table and the JSON alike.
  const int graphIndex = json["graph_parameter"]["index"];
  // The JSON index counts from 1, which makes it the row number below the table's header too:
  // index 2 is the second parameter, 2.5.
  EXPECT_EQ(table[static_cast<std::size_t>(graphIndex)][column("graph_parameter")], "TRUE");

  EXPECT_EQ(json["seed"], 31);
  // TestHost's fixed clock, 1766000000 seconds after the start of 1970, written as UTC. The real
  // time of the test run must not get in here.
  EXPECT_EQ(json["provenance"]["time"], "2025-12-17T19:33:20Z");
  EXPECT_EQ(json["null_model"], "classic");
  // A SHA-256 hash has 32 bytes, written as 64 hexadecimal digits.
  EXPECT_EQ(json["input"]["sha256"].get<std::string>().size(), 64u);
  // Compared as parsed numbers, not as text, so it doesn't matter whether the program writes 0 or
  // 0.0.
  EXPECT_EQ(json["parameters"]["recombination"], nlohmann::json::parse("[0, 2.5, 10]"));

  // Every saved window line of the report, rebuilt from the JSON's numbers.
  ASSERT_EQ(json["graphs"].size(), 2u);
  const auto& graph = json["graphs"][0];
  EXPECT_EQ(graph["window_size"], 12);
  // The example has 30 + 25 = 55 variable sites, and a window of 12 can start at the first 55 + 1
  // - 12 = 44 of them.
  ASSERT_EQ(graph["windows"].size(), 55u + 1 - 12);
  for (const auto& w : graph["windows"]) {
    std::array<char, 128> line{};
    std::snprintf(line.data(), line.size(), "%4d%9d%10.1f%8d%9.3f%12.3f%10.6f", w["number"].get<int>(),
                  w["start"].get<int>(), w["midpoint"].get<double>(), w["end"].get<int>(),
                  w["proportion"].get<double>(), w["g"].get<double>(), w["p"].get<double>());
    EXPECT_NE(report.find(std::string("\n") + line.data() + "\n"), std::string::npos) << line.data();
  }
  // A window of 12 sites has 13 possible proportions, from 0/12 to 12/12.
  ASSERT_EQ(graph["possible_values"].size(), 13u);
  for (const auto& v : graph["possible_values"]) {
    std::array<char, 128> line{};
    std::snprintf(line.data(), line.size(), "%7.3f  %10.3f   %10.6f", v["proportion"].get<double>(),
                  v["g"].get<double>(), v["p"].get<double>());
    EXPECT_NE(report.find(std::string("\n") + line.data() + "\n"), std::string::npos) << line.data();
  }
  // A window size below the smallest tested one has no G-values.
  EXPECT_EQ(json["graphs"][1]["g_values"], false);
  // A missing G is null, not 0, so a reader of the JSON can tell it from a real G of zero. The
  // windows themselves are still listed.
  EXPECT_TRUE(json["graphs"][1]["windows"][0]["g"].is_null());
}

// --graph best draws the window size the report names for the largest G;
// data without a G-test have none, and are refused before any file.
TEST_F(CommandLineTest, GraphBestIsTheWindowSizeWithTheLargestG) {
  std::vector<std::string> args = RunArgs("best.txt");
  // Cuts the two --graph pairs at the end of RunArgs, so that best is the only graph and the first
  // one in the JSON.
  args.resize(args.size() - 4);
  const auto best = Halvorn(With(args, {"--seed", "8", "--graph", "best", "--json", folder_ / "best.json"}), host_);
  ASSERT_EQ(best.status, 0) << best.err;
  const auto json = nlohmann::json::parse(ReadFile(folder_ / "best.json"));
  // The size is taken from the run's own observed results, not written into the test, and then
  // given by number to a second run with the same seed.
  const int size = json["observed"]["max_g_window_size"];
  EXPECT_EQ(json["graphs"][0]["window_size"], size);
  std::vector<std::string> named = RunArgs("named.txt");
  named.resize(named.size() - 4);
  const auto explicitSize = Halvorn(With(named, {"--seed", "8", "--graph", std::to_string(size)}), host_);
  ASSERT_EQ(explicitSize.status, 0) << explicitSize.err;
  // The two runs have different output paths and only one writes JSON, so equal bytes also show
  // that neither leaves a trace in the report.
  EXPECT_EQ(ReadFile(folder_ / "best.txt"), ReadFile(folder_ / "named.txt"));

  WriteFile(folder_ / "few.txt", test_support::AlternatingInput(4, "Few sites"));
  // The other options are all within their ranges, so --graph best is the one thing the run can
  // refuse.
  const auto none = Halvorn({"run", "--input", folder_ / "few.txt", "--output", folder_ / "few.txt.out", "--sequences",
                             "5", "--length", "100", "--recombination", "1", "--replicates", "5", "--graph", "best"},
                            host_);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no G-test"), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "few.txt.out"));
}

// Runs the same seed under each way of choosing the null model and checks what the three outputs
// say about it. Naming classic explicitly must give the same report as leaving the option out; the
// coalescent cases must open with their own model line and differ from the classic report.
TEST_F(CommandLineTest, TheNullModelIsNamedInTheReportTableAndJson) {
  struct Case {
    std::vector<std::string> options;
    std::string model;
    std::string firstLine;  // "": the report opens as the classic run's
    // Whether the divergence time came from --divergence-time, which the JSON must show as its
    // source.
    bool given;
  };
  // The example: n = 12, 30 polymorphisms and 25 fixed differences: the
  // estimate 2.433231 halved.
  const std::vector<Case> cases = {
      {{}, "classic", "", false},
      {{"--null-model", "classic"}, "classic", "", false},
      {{"--null-model", "coalescent"},
       "coalescent",
       "Null model: coalescent; divergence time 1.216616 x 4N generations (estimated from the data).",
       false},
      {{"--null-model", "coalescent", "--divergence-time", "0.25"},
       "coalescent",
       "Null model: coalescent; divergence time 0.250000 x 4N generations (given).",
       true},
  };
  // The reference run has neither --table nor --json, so the classic cases below also show that
  // writing those files leaves the report unchanged.
  const auto plain = Halvorn(With(RunArgs("plain.txt"), {"--seed", "8"}), host_);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string classicReport = ReadFile(folder_ / "plain.txt");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.model + (c.given ? " given" : ""));
    // The index gives each case its own file names. Both classic cases would otherwise collide,
    // and without --force an existing output is refused.
    const std::string name = "run" + std::to_string(i);
    const auto run = Halvorn(With(With(RunArgs(name + ".txt"), {"--seed", "8", "--table", folder_ / (name + ".tsv"),
                                                                "--json", folder_ / (name + ".json")}),
                                  c.options),
                             host_);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the classic model warns. The coalescent runs must leave standard error empty, even with
    // 0.25 given where the data's estimate is 1.216616.
    EXPECT_EQ(run.err, c.model == "classic" ? ExampleWarning() : "");
    const std::string report = ReadFile(folder_ / (name + ".txt"));
    if (c.firstLine.empty()) {
      EXPECT_EQ(report, classicReport);
    } else {
      EXPECT_NE(report, classicReport);
      EXPECT_NE(report.find("\n" + c.firstLine + "\n"), std::string::npos) << report.substr(0, 2000);
      // Apart from that line and the replicates, the report is the classic one's.
      EXPECT_EQ(report.substr(0, report.find(c.firstLine)), classicReport.substr(0, report.find(c.firstLine)));
    }
    const auto table = ReadTable(ReadFile(folder_ / (name + ".tsv")));
    const auto column = std::find(table[0].begin(), table[0].end(), "null_model") - table[0].begin();
    // find gives the end of the header for a missing column, so the position is checked before any
    // row is read with it.
    ASSERT_LT(static_cast<std::size_t>(column), table[0].size());
    for (std::size_t r = 1; r < table.size(); ++r) EXPECT_EQ(table[r][static_cast<std::size_t>(column)], c.model);
    const auto json = nlohmann::json::parse(ReadFile(folder_ / (name + ".json")));
    EXPECT_EQ(json["null_model"], c.model);
    EXPECT_EQ(json["divergence_time"]["units"], "4N generations");
    // The classic runs have a divergence time as well, and it too is marked as estimated.
    EXPECT_EQ(json["divergence_time"]["source"], c.given ? "given" : "estimated");
  }
}

// Four sites are too few for any G-test, but the other statistics still exist. The run must
// succeed and mark just the G values as missing: NA in the table, null in the JSON.
TEST_F(CommandLineTest, DataWithoutGTestsLeaveTheGColumnsEmpty) {
  WriteFile(folder_ / "few.txt", test_support::AlternatingInput(4, "Few sites"));
  const auto run = Halvorn({"run", "--input", folder_ / "few.txt", "--output", folder_ / "few-report.txt",
                            "--sequences", "5", "--length", "100", "--recombination", "0,1", "--replicates", "20",
                            "--seed", "3", "--table", folder_ / "few.tsv", "--json", folder_ / "few.json"},
                           host_);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto table = ReadTable(ReadFile(folder_ / "few.tsv"));
  const auto& head = table[0];
  for (const std::string name : {"observed_max_g", "observed_avg_g", "p_max_g", "k_max_g", "b_max_g", "p_avg_g",
                                 "k_avg_g", "b_avg_g", "critical_g_5_percent", "critical_g_1_percent"}) {
    const auto c = static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    ASSERT_LT(c, head.size()) << name;
    EXPECT_EQ(table[1][c], "NA") << name;
  }
  // The runs test doesn't need G, so its P-value must still be a number.
  EXPECT_NE(table[1][static_cast<std::size_t>(std::find(head.begin(), head.end(), "p_runs") - head.begin())], "NA");
  const auto json = nlohmann::json::parse(ReadFile(folder_ / "few.json"));
  // Without G-tests there is no graph parameter to choose.
  EXPECT_TRUE(json["graph_parameter"].is_null());
  EXPECT_TRUE(json["results"][0]["p_values"]["max_g"].is_null());
  EXPECT_NE(run.out.find("No G-test could be done"), std::string::npos);
}

// Each case starts from valid arguments and spoils one of them. The run must end with status 2,
// name the option or value at fault, and leave the folder's list of files as it was.
TEST_F(CommandLineTest, UsageErrorsNameTheOptionAndTouchNoFile) {
  struct Case {
    std::vector<std::string> change;  // option and value replaced or added; a lone option is removed
    std::string fragment;
  };
  // Many values lie just outside a limit: 1 and 501 sequences, a length of 9, a list of 21
  // recombination values, a seed one above 4294967295, and a window of 56 with 55 sites. The
  // --table case names report.txt, which is already this run's --output.
  const std::vector<Case> cases = {
      {{"--input"}, "--input is missing"},
      {{"--output"}, "--output is missing"},
      {{"--sequences"}, "--sequences is missing; it takes a whole number from 2 to 500"},
      {{"--replicates"}, "--replicates is missing"},
      {{"--sequences", "2r4"}, "--sequences got '2r4'; it takes a whole number from 2 to 500"},
      {{"--sequences", "1"}, "--sequences got '1'"},
      {{"--sequences", "501"}, "--sequences got '501'"},
      {{"--length", "1e4"}, "--length got '1e4'; it takes a whole number from 10 to 50000"},
      {{"--length", "9"}, "--length got '9'"},
      {{"--replicates", "10 000"}, "--replicates got '10 000'; it takes a whole number from 1 to 100000"},
      {{"--replicates", "0"}, "--replicates got '0'"},
      {{"--replicates", "100001"}, "--replicates got '100001'"},
      {{"--recombination", "1,,2"}, "--recombination got '1,,2'; it takes 1 to 20 numbers from 0 to 500"},
      {{"--recombination", "500.5"}, "--recombination got '500.5'"},
      {{"--recombination", "-1"}, "--recombination got '-1'"},
      {{"--recombination", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"}, "--recombination got '0,1,2"},
      {{"--recombination", "1 2"}, "--recombination got '1 2'"},
      {{"--seed", "-1"}, "--seed got '-1'; it takes a whole number from 0 to 4294967295"},
      {{"--seed", "4294967296"}, "--seed got '4294967296'"},
      {{"--graph", "0"}, "--graph got '0'"},
      {{"--graph", "56"}, "--graph got '56'; it takes a window size from 1 to the number of variable sites (55"},
      {{"--ingroup-species", "two\nlines"}, "--ingroup-species got"},
      {{"--frobnicate", "1"}, "--frobnicate"},
      {{"--input", "missing.txt"}, "missing.txt'; it takes a sites file that exists"},
      {{"--output", "existing.txt"}, "it takes a file that does not exist yet, or --force"},
      {{"--table", "report.txt"}, "--table got"},
      {{"--null-model", "exact"}, "--null-model got 'exact'; it takes classic or coalescent"},
      {{"--divergence-time", "-0.5"}, "--divergence-time got '-0.5'; it takes a divergence time in units of 4N"},
      {{"--divergence-time", "1001"}, "--divergence-time got '1001'"},
      {{"--divergence-time", "soon"}, "--divergence-time got 'soon'"},
  };
  WriteFile(folder_ / "existing.txt", "keep");
  // Taken after existing.txt is written and before the first case, so that anything a refused run
  // creates shows as a difference.
  const auto before = FilesIn(folder_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    std::vector<std::string> args = RunArgs("report.txt");
    const auto at = std::find(args.begin(), args.end(), c.change[0]);
    std::string value = c.change.size() > 1 ? c.change[1] : "";
    // File names in the cases are short. They are moved into the test's folder here, so that no
    // case reads or writes in the working directory.
    if (value.ends_with(".txt") && !value.starts_with("/")) value = folder_ / value;
    if (c.change.size() == 1) {
      // Removes the option with its value. The cases that do this use options that RunArgs
      // contains, so both elements are there.
      args.erase(at, at + 2);
    } else if (at != args.end() && c.change[0] != "--graph") {
      *(at + 1) = value;
    } else {
      // Options that RunArgs lacks are added at the end. So is --graph, which may be repeated: 56
      // comes as a third graph after the valid 12 and 3, and must still be refused.
      args.insert(args.end(), {c.change[0], value});
    }
    const auto run = Halvorn(args, host_);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(folder_), before);
  }
  // The list of files holds only names, so a file overwritten in place wouldn't show there; its
  // content is checked separately.
  EXPECT_EQ(ReadFile(folder_ / "existing.txt"), "keep");
}

TEST_F(CommandLineTest, TheInputFileIsNeverAnOutputHoweverItIsNamed) {
  // The path sub/../example.txt can only be followed if sub exists.
  std::filesystem::create_directory(folder_ / "sub");
  std::filesystem::create_symlink(folder_ / "example.txt", folder_ / "link.txt");
  // Resolving the symbolic link or the .. leads back to the input's path, but a hard link is a
  // second name of equal standing. Comparing resolved paths would miss it; the files themselves
  // have to be compared.
  std::filesystem::create_hard_link(folder_ / "example.txt", folder_ / "hard.txt");
  for (const std::string& other :
       {folder_ / "example.txt", folder_ / "sub/../example.txt", folder_ / "link.txt", folder_ / "hard.txt"}) {
    SCOPED_TRACE(other);
    for (const std::string option : {"--output", "--table", "--json"}) {
      // With --force an existing file is no longer a reason to refuse, so the refusal must come
      // from the file being the input.
      auto args = With(RunArgs("report.txt"), {"--force"});
      // RunArgs already has an --output, so its value is replaced; --table and --json are added,
      // and the report then keeps its valid path.
      if (option == "--output") {
        *(std::find(args.begin(), args.end(), "--output") + 1) = other;
      } else {
        args.insert(args.end(), {option, other});
      }
      const auto run = Halvorn(args, host_);
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(option + " got '" + other + "'; it takes a file other than the input file"),
                std::string::npos)
          << run.err;
    }
  }
  // Compared with the bundled original after all twelve runs.
  EXPECT_EQ(ReadFile(folder_ / "example.txt"), ExampleInput());
  // In the --table and --json cases the report's own path was valid, so its absence shows that
  // every path is checked before the first file is made.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "report.txt"));
}

TEST_F(CommandLineTest, PathsWithSpacesAndForceReplacingAReport) {
  std::filesystem::create_directory(folder_ / "my data");
  WriteFile(folder_ / "my data/gene one.txt", ExampleInput());
  WriteFile(folder_ / "my data/old report.txt", "old");
  // The name is only a placeholder; both paths are replaced just below.
  auto args = RunArgs("unused");
  *(std::find(args.begin(), args.end(), "--input") + 1) = folder_ / "my data/gene one.txt";
  *(std::find(args.begin(), args.end(), "--output") + 1) = folder_ / "my data/old report.txt";
  args = With(args, {"--seed", "5", "--force", "--table", folder_ / "my data/a table.tsv"});
  const auto run = Halvorn(args, host_);
  ASSERT_EQ(run.status, 0) << run.err;
  // The new report starts at the first byte, so the old content was replaced and not added to.
  EXPECT_TRUE(ReadFile(folder_ / "my data/old report.txt").starts_with("There are "));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "my data/a table.tsv"));
}

TEST_F(CommandLineTest, FailureStopsKeepTheirExitStatus) {
  // A file the reader refuses: nothing is created.
  WriteFile(folder_ / "poly.txt", "Only polymorphisms\n2\n10 P\n20 P\n");
  auto args = RunArgs("report.txt");
  *(std::find(args.begin(), args.end(), "--input") + 1) = folder_ / "poly.txt";
  // The file has just two sites, so window sizes 12 and 3 would be out of range. Without them the
  // reader's refusal is the only thing that can stop the run.
  args.resize(args.size() - 4);  // no graphs
  const auto refused = Halvorn(args, host_);
  // Data that the reader refuses have their own status, apart from the 2 of usage errors.
  EXPECT_EQ(refused.status, 217);
  EXPECT_NE(refused.err.find("Halvorn stopped: "), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "report.txt"));

  // A device is never an output, even with --force: refused before the run
  // (a failed write of the report is signal_binary_test's file size limit).
  if (std::filesystem::exists("/dev/full")) {
    // /dev/full is a Linux device on which every write fails for lack of space. Systems without it
    // skip this part.
    auto full = RunArgs("report.txt");
    *(std::find(full.begin(), full.end(), "--output") + 1) = "/dev/full";
    const auto failed = Halvorn(With(full, {"--force"}), host_);
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.err.find("/dev/full is not a regular file but a device"), std::string::npos) << failed.err;
  }
}

// A seed that the user didn't choose has to be shown, or the run couldn't be repeated. The second
// run passes the displayed number as --seed and must give the same report.
TEST_F(CommandLineTest, WithoutSeedTheRunTakesTheHostsEntropyAndShowsIt) {
  host_.entropySeed = [] { return 123456u; };
  const auto run = Halvorn(With(RunArgs("a.txt"), {"--json", folder_ / "a.json"}), host_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("seed 123456"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(folder_ / "a.json"))["seed"], 123456);
  const auto again = Halvorn(With(RunArgs("b.txt"), {"--seed", "123456"}), host_);
  EXPECT_EQ(ReadFile(folder_ / "a.txt"), ReadFile(folder_ / "b.txt"));
}

TEST_F(CommandLineTest, ProgressGoesToATerminalOnlyAndNotWithQuiet) {
  host_.stderrIsTerminal = true;
  double now = 0.0;
  // Each reading moves the clock on by half a second, so the display sees time pass; TestHost's
  // own clock stands still.
  host_.steadySeconds = [&now] { return now += 0.5; };
  const auto shown = Halvorn(With(RunArgs("a.txt"), {"--seed", "1"}), host_);
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("R 3/3 (10) ["), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("] 200/200"), std::string::npos);
  // Three progress lines and the classic model's warning, which --quiet keeps.
  EXPECT_EQ(test_support::CountOccurrences(shown.err, "\n"), 4u);
  // The host still says that standard error is a terminal, so it is --quiet alone that removes the
  // progress lines.
  const auto quiet = Halvorn(With(RunArgs("b.txt"), {"--seed", "1", "--quiet"}), host_);
  EXPECT_EQ(quiet.err, ExampleWarning());
  EXPECT_EQ(quiet.out, shown.out);

  // 50 of 200 is a quarter: of the 30 places in the bar 7.5 would be filled, drawn as 7. The 50
  // took 30 seconds, so the other 150 need 90, shown as 1:30.
  EXPECT_EQ(ProgressLine(2, 3, 2.5, 50, 200, 30.0),
            "R 2/3 (2.5) [#######.......................] 50/200  0:30 elapsed, 1:30 left");
  // 3600 + 2 x 60 + 5 = 3725; the fraction of a second is dropped. Hours appear only when there
  // are some, as 0:30 above shows.
  EXPECT_EQ(Duration(3725.4), "1:02:05");
}

TEST_F(CommandLineTest, HelpAndVersion) {
  const auto help = Halvorn({"run", "--help"}, host_);
  EXPECT_EQ(help.status, 0);
  // Along with the option names, the list holds the limits that the usage errors quote, so the
  // help has to be kept in step with them.
  for (const std::string part : {"--input",          "--output",
                                 "--force",          "--sequences",
                                 "2 to 500",         "--length",
                                 "10 to 50000",      "--recombination",
                                 "0 to 500",         "--replicates",
                                 "1 to 100000",      "--ingroup-species",
                                 "default: ingroup", "--outgroup-species",
                                 "--graph",          "--seed",
                                 "0 to 4294967295",  "--table",
                                 "--json",           "--quiet"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const auto top = Halvorn({"--help"}, host_);
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("run"), std::string::npos);
  const auto version = Halvorn({"--version"}, host_);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("halvorn ")) << version.out;
  // An unknown command counts as a usage error, with the same status as a bad option.
  const auto stray = Halvorn({"frobnicate"}, host_);
  EXPECT_EQ(stray.status, 2);
}

}  // namespace
}  // namespace halvorn

namespace halvorn {
namespace {

// A Demes file of constant sizes (all 10000) and a split 20000 generations
// ago is the coalescent model with a divergence time of 0.5: the same
// P-values, bit for bit; the records name the history.
TEST_F(CommandLineTest, AConstantSizeDemographyGivesTheCoalescentModelsPValues) {
  // Time is scaled by 4N with N = 10000, so the split at 20000 generations becomes 20000 / 40000 =
  // 0.5, the value the other run gets from --divergence-time.
  WriteFile(folder_ / "constant.yaml",
            "time_units: generations\ndemes:\n"
            "  - name: anc\n    epochs: [{start_size: 10000, end_time: 20000}]\n"
            "  - name: A\n    ancestors: [anc]\n    epochs: [{start_size: 10000}]\n"
            "  - name: B\n    ancestors: [anc]\n    epochs: [{start_size: 10000}]\n");
  // Both runs share seed, model and data and differ only in where the split comes from. The status
  // is checked with EXPECT because GoogleTest's ASSERT macros can't be used in a function that
  // returns a value.
  const auto run = [&](const std::string& name, const std::vector<std::string>& options) {
    const auto result =
        Halvorn(With(With(RunArgs(name + ".txt"), {"--seed", "8", "--null-model", "coalescent", "--table",
                                                   folder_ / (name + ".tsv"), "--json", folder_ / (name + ".json")}),
                     options),
                host_);
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  };
  run("given", {"--divergence-time", "0.5"});
  run("history", {"--demography", folder_ / "constant.yaml"});
  auto given = ReadTable(ReadFile(folder_ / "given.tsv"));
  auto history = ReadTable(ReadFile(folder_ / "history.tsv"));
  // The position is found in one table and used for both, so the two must have the same columns in
  // the same order.
  const auto column =
      static_cast<std::size_t>(std::find(given[0].begin(), given[0].end(), "null_model") - given[0].begin());
  ASSERT_EQ(given.size(), history.size());
  for (std::size_t r = 1; r < given.size(); ++r) {
    EXPECT_EQ(given[r][column], "coalescent");
    EXPECT_EQ(history[r][column], "coalescent+demography");
    // The model name is the one field that should differ. Once it is made equal, the whole rows
    // can be compared as text, which covers every other column.
    history[r][column] = given[r][column];
    EXPECT_EQ(history[r], given[r]);
  }
  const auto givenJson = nlohmann::json::parse(ReadFile(folder_ / "given.json"));
  const auto historyJson = nlohmann::json::parse(ReadFile(folder_ / "history.json"));
  EXPECT_EQ(historyJson["results"], givenJson["results"]);
  EXPECT_EQ(historyJson["divergence_time"]["value"], 0.5);
  EXPECT_EQ(historyJson["demography"]["sha256"].get<std::string>().size(), 64U);
  EXPECT_EQ(historyJson["demography"]["ingroup_size"], 10000.0);
  // Epoch times are in units of 4N generations: the ingroup's epoch ends, going back in time, at
  // the split.
  EXPECT_EQ(historyJson["demography"]["ingroup_epochs"][0]["end"], 0.5);
  // The ancestor's epoch goes back without end, which the JSON shows as null.
  EXPECT_TRUE(historyJson["demography"]["ancestor_epochs"][0]["end"].is_null());
  // The record appears only when a history was given.
  EXPECT_FALSE(givenJson.contains("demography"));
  const std::string report = ReadFile(folder_ / "history.txt");
  EXPECT_NE(report.find("times scaled by 4N = 40000 generations, N = 10000 the ingroup's present size"),
            std::string::npos);
}

// Covers options that don't fit together as well as files that can't be used. For a bad value
// inside a file the message gives the path to the field, such as demes[0].epochs[0].start_size.
TEST_F(CommandLineTest, DemographyUsageErrorsNameTheOptionOrFieldAndTouchNoFile) {
  WriteFile(folder_ / "migration.yaml",
            "time_units: generations\ndemes:\n"
            "  - name: A\n    epochs: [{start_size: 100}]\n"
            "  - name: B\n    epochs: [{start_size: 100}]\n"
            "migrations:\n  - {demes: [A, B], rate: 0.01}\n");
  WriteFile(folder_ / "bad.yaml", "time_units: generations\ndemes:\n  - name: A\n    epochs: [{start_size: 0}]\n");
  const std::string example = std::string(HALVORN_EXAMPLES_DIR) + "/bottleneck.yaml";
  // A history needs the coalescent model, it can't be combined with --divergence-time because it
  // sets the split itself, and --ingroup-deme has no meaning without a history.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--demography", example}, "--null-model coalescent"},
      {{"--null-model", "coalescent", "--demography", example, "--divergence-time", "1"}, "--divergence-time"},
      {{"--null-model", "coalescent", "--ingroup-deme", "A"}, "--ingroup-deme"},
      {{"--null-model", "coalescent", "--demography", folder_ / "none.yaml"}, "cannot open"},
      {{"--null-model", "coalescent", "--demography", folder_ / "migration.yaml"}, "migrations"},
      {{"--null-model", "coalescent", "--demography", folder_ / "bad.yaml"}, "demes[0].epochs[0].start_size"},
      {{"--null-model", "coalescent", "--demography", example, "--outgroup-deme", "C"}, "no deme 'C'"},
  };
  for (const auto& [options, message] : cases) {
    SCOPED_TRACE(message);
    const auto run = Halvorn(With(RunArgs("refused.txt"), options), host_);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "refused.txt"));
  }
  // The bundled example runs, and its split lies far from the data's estimate.
  const auto bottleneck = Halvorn(
      With(RunArgs("bottleneck.txt"), {"--seed", "3", "--null-model", "coalescent", "--demography", example}), host_);
  EXPECT_EQ(bottleneck.status, 0) << bottleneck.err;
  // Only a warning: the run still ends with 0. The estimate from the example is 1.216616, so a
  // split below about 0.608 or above about 2.433 differs by more than a factor of 2.
  EXPECT_NE(bottleneck.err.find("more than a factor of 2"), std::string::npos) << bottleneck.err;
}

}  // namespace
}  // namespace halvorn
