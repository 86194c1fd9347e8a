// `halvorn scan --html` and `--figures-dir` on the bundled example set: the
// page's gene table against the --table file (same genes, same fields), a
// page that asks for nothing outside itself, that tidy passes and that runs
// in headless Chromium, the figure files of the right genes, and the options
// refused before any gene runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_harness.h"
#include "html_page_checks.h"
#include "records/number_text.h"
#include "records/tsv_text.h"
#include "scan_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::BrowserRun;
using test_support::Chromium;
using test_support::ConsoleErrors;
using test_support::GeneRows;
using test_support::Halvorn;
using test_support::Installed;
using test_support::kChromium;
using test_support::kTidy;
using test_support::OutsideReferences;
using test_support::Quoted;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;

// Builds the one command every test here starts from: fixed seed and replicate count, table always
// written to scan.tsv in `folder`, then the words of `more`. Two scans made from it with the same
// `more` differ only in their paths, so their outputs can be compared byte for byte. The outgroup,
// recombination range and replicate count are repeated by hand in the test that calls `run`, so
// change them in both places.
std::vector<std::string> ExampleScan(const TempFolder& folder, std::vector<std::string> more) {
  std::vector<std::string> args = {"scan",
                                   std::string(HALVORN_EXAMPLES_DIR) + "/scan",
                                   "--outgroup",
                                   "sp2_out",
                                   "--recombination",
                                   "0,10",
                                   "--replicates",
                                   "100",
                                   "--seed",
                                   "11",
                                   "--quiet",
                                   "--table",
                                   folder / "scan.tsv"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Takes the --table file as the reference: the page's gene rows are parsed back out of the HTML
// and each is looked up in the table by gene name, then the rest of the page is checked by
// searching its text.
TEST(ScanHtmlTest, ThePageHoldsTheTablesGenesAndFieldsAndNothingFromOutside) {
  TempFolder folder;
  const auto scan = Halvorn(ExampleScan(folder, {"--html", folder / "scan.html"}), TestHost(folder));
  ASSERT_EQ(scan.status, 0) << scan.err;
  const auto table = TsvRows(ReadFile(folder / "scan.tsv"));
  const std::string html = ReadFile(folder / "scan.html");
  const auto rows = GeneRows(html);
  // The table's first row is its header, which the page's gene rows leave out, hence the one
  // added.
  ASSERT_EQ(rows.size() + 1, table.size());
  ASSERT_FALSE(rows.empty());
  // Every column the page shows is one of the table's: P- and q-values to
  // three significant digits, the rest as written. The genes come most
  // significant first (by their smallest q), skipped genes last.
  const std::vector<std::string> shown = {
      "gene",   "q_max_g", "q_runs",  "q_ks",          "q_avg_g",           "p_max_g",
      "p_runs", "p_ks",    "p_avg_g", "polymorphisms", "fixed_differences", "skipped"};
  // The loop below pairs row[c] with shown[c] by position, so the widths must agree before any
  // field is read.
  ASSERT_EQ(rows.front().size(), shown.size());
  // Finds a column by its header name, so the table's columns may be reordered freely. The name
  // has to exist: an absent one gives the header's length, which is no valid index.
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(table.front().begin(), table.front().end(), name) -
                                    table.front().begin());
  };
  double lastSmallestQ = 0.0;
  for (const std::vector<std::string>& row : rows) {
    // The page is ordered by significance, so rows can't be matched by position. The search starts
    // after the header and compares the gene in the first column.
    const auto at = std::find_if(table.begin() + 1, table.end(), [&](const auto& t) { return t[0] == row[0]; });
    ASSERT_NE(at, table.end()) << row[0];
    // A q-value is at most 1, so a gene whose four q-values are all NA keeps 2.0 and must come
    // after every gene that has one.
    double smallestQ = 2.0;  // NA for a skipped gene: last
    for (std::size_t c = 1; c < shown.size(); ++c) {
      const std::string& field = (*at)[column(shown[c])];
      // Positions 1 to 8 in `shown` are the q- and p-values, compared after rounding. NA goes to
      // the other branch as plain text, since std::stod throws on it; so do the counts and the
      // skipped field.
      if (c <= 8 && field != "NA") {
        EXPECT_EQ(row[c], RoundedForReading(std::stod(field))) << row[0] << " " << shown[c];
        // Positions 1 to 4 are the q-values. The order is judged on the table's unrounded numbers:
        // q-values of 0.2, 0.03, NA and 0.4 give 0.03.
        if (c <= 4) smallestQ = std::min(smallestQ, std::stod(field));
      } else {
        EXPECT_EQ(row[c], field) << row[0] << " " << shown[c];
      }
    }
    // Equal values pass, so genes tied on their smallest q, or several skipped genes in a row at
    // 2.0, may stand in any order among themselves.
    EXPECT_GE(smallestQ, lastSmallestQ) << row[0] << " is out of order";
    lastSmallestQ = smallestQ;
  }
  // The answer first, naming the genes with q <= 0.05 and their tests.
  const std::size_t answer = html.find("<p class=\"answer\">");
  ASSERT_NE(answer, std::string::npos);
  EXPECT_LT(answer, html.find("id=\"genes\""));
  for (std::size_t r = 1; r < table.size(); ++r) {
    // The NA test must come first, because it keeps std::stod from being given text that is no
    // number. A q of exactly 0.05 still has to be named.
    if (table[r][column("q_max_g")] != "NA" && std::stod(table[r][column("q_max_g")]) <= 0.05) {
      EXPECT_NE(html.find("<tr><td>" + table[r][0] + "</td><td>max G (q = "), std::string::npos) << table[r][0];
    }
  }
  // Each input once, folded with the settings at the end.
  const std::size_t input = html.find(std::string(HALVORN_EXAMPLES_DIR) + "/scan/adh.fa");
  ASSERT_NE(input, std::string::npos);
  EXPECT_GT(input, html.find("<details>"));
  // Searching from one past the first hit finds only a second mention, and there must be none.
  EXPECT_EQ(html.find(std::string(HALVORN_EXAMPLES_DIR) + "/scan/adh.fa", input + 1), std::string::npos);
  EXPECT_EQ(OutsideReferences(html), std::vector<std::string>{});
  // Few genes: every tested gene has a section with its two figures; the skipped one has none.
  const auto skipped = static_cast<std::size_t>(std::find(table.front().begin(), table.front().end(), "skipped") -
                                                table.front().begin());
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::string gene = table[r][0];
    // An empty skipped field means the gene was tested. The comparison below then works both ways:
    // a tested gene without a section fails, and so does a skipped gene with one.
    const bool tested = table[r].at(skipped).empty();
    EXPECT_EQ(html.find("<h3>" + gene + "</h3>") != std::string::npos, tested) << gene;
  }
  for (const char* setting : {"Seed", "Null model", "Divergence estimate", "SHA-256"}) {
    EXPECT_NE(html.find(setting), std::string::npos) << setting;
  }

  // tidy and Chromium are optional: on a machine without them these blocks are passed over and the
  // test rests on the checks above.
  if (Installed(kTidy)) {
    const std::string command = std::string(kTidy) + " -errors -q " + Quoted(folder / "scan.html") + " > " +
                                Quoted(folder / "tidy.out") + " 2>&1";
    const int status = std::system(command.c_str());
    // tidy exits with 1 for warnings and 2 for errors, so warnings are let through. Both of its
    // output streams went to tidy.out, which becomes the failure message.
    EXPECT_LT(WEXITSTATUS(status), 2) << ReadFile(folder / "tidy.out");
  }
  if (Installed(kChromium)) {
    const BrowserRun dom = Chromium(folder, folder / "scan.html", "#selftest", "--dump-dom");
    ASSERT_EQ(dom.status, 0) << dom.log;
    EXPECT_EQ(ConsoleErrors(dom.log), std::vector<std::string>{});
    // The row count expected in the dumped page is the one GeneRows read from the file as written,
    // so what the browser ends up with must agree with the static HTML.
    EXPECT_NE(dom.out.find("selftest ok rows=" + std::to_string(rows.size())), std::string::npos);
  }
}

// Works out the exact set of file names from the table and compares it with the folder's contents,
// so a missing figure fails as surely as an extra one, such as a figure for a skipped gene.
TEST(ScanHtmlTest, TheFiguresFolderHoldsTheGenomeFiguresAndTheChosenGenes) {
  struct Case {
    std::vector<std::string> options;
    std::string extension;
  };
  // The first case passes no figure options and so pins the default format to SVG. The second asks
  // for PNG and all tests, and still expects one window and one null figure per gene.
  for (const Case& c : {Case{{}, ".svg"}, Case{{"--figure-format", "png", "--figure-test", "all"}, ".png"}}) {
    // A fresh folder for each case keeps the first case's SVG files out of the second's set.
    TempFolder folder;
    std::vector<std::string> options = {"--figures-dir", folder / "figures"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const auto scan = Halvorn(ExampleScan(folder, options), TestHost(folder));
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::set<std::string> expected = {"genome_manhattan" + c.extension, "genome_qq" + c.extension,
                                      "genome_histogram" + c.extension};
    const auto table = TsvRows(ReadFile(folder / "scan.tsv"));
    const auto skipped = static_cast<std::size_t>(std::find(table.front().begin(), table.front().end(), "skipped") -
                                                  table.front().begin());
    for (std::size_t r = 1; r < table.size(); ++r) {
      if (!table[r].at(skipped).empty()) continue;  // skipped: no figures
      // Two files for each tested gene on top of the three genome figures: with four tested genes
      // the set holds 3 + 2 * 4 = 11 names.
      expected.insert(table[r][0] + ".window" + c.extension);
      expected.insert(table[r][0] + ".null" + c.extension);
    }
    std::set<std::string> made;
    for (const auto& item : std::filesystem::directory_iterator(folder / "figures")) {
      made.insert(item.path().filename().string());
      // A floor on the size catches an empty or barely started file; it says nothing about what is
      // drawn.
      EXPECT_GT(item.file_size(), 1000U) << item.path();
    }
    EXPECT_EQ(made, expected);
  }
}

// A gene's figures from the scan are the ones `halvorn run` draws for the
// gene with the table's seed and divergence time: the window figure keeps
// the bounds and significant windows the run's critical value gives.
TEST(ScanHtmlTest, AGenesFiguresAreTheOnesRunDrawsWithTheTablesSeed) {
  TempFolder folder;
  const auto scan = Halvorn(ExampleScan(folder, {"--figures-dir", folder / "figures"}), TestHost(folder));
  ASSERT_EQ(scan.status, 0) << scan.err;
  const auto table = TsvRows(ReadFile(folder / "scan.tsv"));
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(table.front().begin(), table.front().end(), name) -
                                    table.front().begin());
  };
  std::size_t compared = 0;
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    if (!row.at(column("skipped")).empty()) continue;
    const std::string gene = row[0];
    const std::string prefix = folder / ("run_" + gene);
    // The seed, null model and divergence time come from the gene's own table row, while the
    // outgroup, recombination, replicates must equal those in ExampleScan. If any of them differs,
    // the figures may no longer match.
    const auto run = Halvorn({"run",
                              "--alignment",
                              row[column("source")],
                              "--outgroup",
                              "sp2_out",
                              "--recombination",
                              "0,10",
                              "--replicates",
                              "100",
                              "--seed",
                              row[column("seed")],
                              "--null-model",
                              row[column("null_model")],
                              "--divergence-time",
                              row[column("divergence_time")],
                              "--graph",
                              "best",
                              "--quiet",
                              "--output",
                              prefix + ".txt",
                              "--figure",
                              prefix + ".window.svg",
                              "--null-figure",
                              prefix + ".null.svg"},
                             TestHost(folder));
    ASSERT_EQ(run.status, 0) << gene << ": " << run.err;
    for (const char* kind : {".window.svg", ".null.svg"}) {
      const std::string fromScan = ReadFile(folder / ("figures/" + gene + kind));
      // Two empty texts would compare equal, so the scan's figure must have content first.
      ASSERT_FALSE(fromScan.empty()) << gene << kind;
      // Compared as a bool, so a mismatch prints the gene and the figure's kind instead of the
      // whole text of both files.
      EXPECT_TRUE(fromScan == ReadFile(prefix + kind)) << gene << kind << " differs from the run's";
    }
    ++compared;
  }
  // Without this floor, a table whose genes were all skipped would pass with nothing compared.
  EXPECT_GE(compared, 3U);
}

// The figure genes run again once for the page and the figures together, on
// the scan's threads; a stop while they run leaves the journal alone (no
// table, record or page without the others), and --resume writes every
// output as the scan that was never stopped writes it.
TEST(ScanHtmlTest, AStopWhileTheFigureGenesRunLeavesTheJournalAndResumeWritesEveryOutput) {
  const auto args = [](const TempFolder& folder) {
    return ExampleScan(folder, {"--html", folder / "scan.html", "--figures-dir", folder / "figures", "--json",
                                folder / "scan.json", "--threads", "2"});
  };
  // Maps each figure's file name to its bytes, so one comparison covers both names and contents.
  // The folder has to exist, because directory_iterator throws on a missing one.
  const auto figures = [](const TempFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(folder / "figures")) {
      files[item.path().filename().string()] = ReadFile(item.path());
    }
    return files;
  };
  TempFolder whole;
  const auto uninterrupted = Halvorn(args(whole), TestHost(whole));
  ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;

  TempFolder folder;
  // The uninterrupted scan also supplies the number of genes, less the header row, so the stop
  // point follows the example set if it grows.
  const std::size_t genes = TsvRows(ReadFile(whole / "scan.tsv")).size() - 1;
  // The stop is requested when the finished count reaches the total, so every gene is already done
  // and only the work after them is cut short. A smaller number would stop the scan among the
  // genes instead.
  const auto stopped = test_support::ScanStoppedAfter(args(folder), TestHost(folder), genes);
  // 130 is the shell's convention for ending on SIGINT: 128 plus signal number 2.
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("holds " + std::to_string(genes) + " of " + std::to_string(genes) + " genes"),
            std::string::npos)
      << stopped.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "scan.tsv.journal"));
  for (const char* name : {"scan.tsv", "scan.json", "scan.html"}) {
    EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  }
  // The stopped scan must have made the folder but put no figure in it.
  EXPECT_TRUE(figures(folder).empty());

  // The same command in the same folder, so that --resume finds the journal the stopped scan left
  // beside the table.
  std::vector<std::string> resume = args(folder);
  resume.emplace_back("--resume");
  const auto resumed = Halvorn(resume, TestHost(folder));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadFile(folder / "scan.tsv"), ReadFile(whole / "scan.tsv"));
  EXPECT_TRUE(figures(folder) == figures(whole)) << "the resumed scan's figures differ";
  EXPECT_TRUE(std::filesystem::exists(folder / "scan.html"));
  // Once every output is written the journal has served its purpose and must be gone.
  EXPECT_FALSE(std::filesystem::exists(folder / "scan.tsv.journal"));
}

// Each case must end with status 2 and leave neither table nor page behind. ExampleScan always
// asks for a table, so its absence shows that the scan was refused before it wrote results.
TEST(ScanHtmlTest, BadPageOptionsAreRefusedBeforeAnyGeneRuns) {
  const std::vector<std::vector<std::string>> cases = {
      {"--figure-test", "maxg", "--html", "page.html"},
      {"--figure-q", "2", "--html", "page.html"},
      {"--figure-format", "gif", "--figures-dir", "figures"},
      {"--figures-dir", "blocker/figures"},
      // Options that shape only the page and figures, with neither asked for.
      {"--figure-q", "1"},
      {"--figure-format", "png"},
      {"--figure-test", "runs"},
  };
  for (const auto& bad : cases) {
    TempFolder folder;
    // With a regular file at this path, blocker/figures can't be created as a folder.
    test_support::WriteFile(folder / "blocker", "a file, not a folder\n");
    std::vector<std::string> options;
    options.reserve(bad.size());
    for (const std::string& word : bad) {
      // Moves the cases' paths into the temporary folder: page.html, figures and blocker/figures
      // are prefixed, while maxg, 2 and gif pass through. The test for leading dashes keeps
      // --figures-dir itself from being taken as a path. A new case with a dot in a plain value,
      // such as 0.5, would be treated as a path here.
      options.push_back(word.rfind("--", 0) != 0 &&
                                (word.find('.') != std::string::npos || word.find("figures") != std::string::npos)
                            ? std::string(folder / word)
                            : word);
    }
    const auto scan = Halvorn(ExampleScan(folder, options), TestHost(folder));
    EXPECT_EQ(scan.status, 2) << bad.front();
    // Only the cases that name neither output reach these checks. Their first word is the option
    // at fault, and the message has to name it and say what to add.
    if (std::find(bad.begin(), bad.end(), "--html") == bad.end() &&
        std::find(bad.begin(), bad.end(), "--figures-dir") == bad.end()) {
      EXPECT_NE(scan.err.find(bad.front() + " shapes only the page and the figures"), std::string::npos) << scan.err;
      EXPECT_NE(scan.err.find("give --html PATH or --figures-dir DIR"), std::string::npos) << scan.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "scan.tsv")) << bad.front();
    EXPECT_FALSE(std::filesystem::exists(folder / "page.html")) << bad.front();
  }
}

}  // namespace
}  // namespace halvorn
