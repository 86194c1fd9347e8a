// The HTML pages: what they hold against the fields they were given, that
// they ask for nothing outside themselves, that tidy finds no error, and, in
// headless Chromium, that they run without console errors, hold every gene
// row, sort, and draw something. The browser and tidy tests are skipped where
// those programs are missing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "command_harness.h"
#include "html/html_report.h"
#include "html_page_checks.h"
#include "scan_view_fixture.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::BrowserRun;
using test_support::Chromium;
using test_support::ConsoleErrors;
using test_support::GeneRows;
using test_support::Installed;
using test_support::kChromium;
using test_support::kTidy;
using test_support::MakeScan;
using test_support::NonWhitePixels;
using test_support::OutsideReferences;
using test_support::Quoted;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

TEST(HtmlReportTest, TheScanPageHoldsTheTableFieldsAsGiven) {
  test_support::MadeUpScan scan = MakeScan(3, 2, 0);
  scan.view.genes.rows[1][0] = "<b>Adh & \"x\"</b>";  // a name that needs escaping
  ScanGeneSection section;
  section.gene = "gene1";
  section.facts = {{"q (max G)", scan.view.genes.rows[0][5]}};
  section.figures = {
      {"a figure", "<?xml version=\"1.0\"?>\n<svg id=\"surface1\"><path clip-path=\"url(#clip1)\"/></svg>", {}}};
  scan.view.sections = {section, section};
  scan.view.answer = "1 of 3 tested genes has q \u2264 0.05 in at least one test.";
  scan.view.significant = {{"gene", "tests with q \u2264 0.05"}, {{"gene2", "K-S (q = 0.0123)"}}};
  const std::string html = ScanPageHtml(scan.view);

  const auto rows = GeneRows(html);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> expected;
    for (const std::string& field : scan.view.genes.rows[i]) expected.push_back(HtmlEscaped(field));
    EXPECT_EQ(rows[i], expected) << "row " << i;
  }
  EXPECT_NE(html.find("&lt;b&gt;Adh &amp; &quot;x&quot;&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<b>Adh"), std::string::npos);
  EXPECT_EQ(OutsideReferences(html), std::vector<std::string>{});
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  // The answer leads: the sentence and its genes come before the gene
  // table, the settings and inputs (with their digests) last, folded.
  const std::size_t answer = html.find("<p class=\"answer\">1 of 3 tested genes");
  const std::size_t named = html.find("<td>gene2</td><td>K-S (q = 0.0123)</td>");
  const std::size_t table = html.find("id=\"genes\"");
  const std::size_t folded = html.find("<details>\n<summary>Settings and provenance</summary>");
  ASSERT_NE(answer, std::string::npos);
  ASSERT_NE(named, std::string::npos);
  ASSERT_NE(folded, std::string::npos);
  EXPECT_LT(answer, named);
  EXPECT_LT(named, table);
  EXPECT_LT(table, folded);
  EXPECT_GT(html.find(std::string(64, 'a')), folded);
  EXPECT_NE(html.find("Genes with q \u2264 0.05 (max G)"), std::string::npos);
  // Two copies of one SVG inline, each with ids of its own, and no XML declaration inside the page.
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  const std::size_t first = html.find("url(#f");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(html.find("url(#f", first + 1), std::string::npos);
  EXPECT_EQ(html.find("id=\"surface1\""), std::string::npos);
}

TEST(HtmlReportTest, ManyGenesPutTheGenomeFiguresInAsImages) {
  const test_support::MadeUpScan few = MakeScan(40);
  const test_support::MadeUpScan many = MakeScan(kMostSvgGenomePoints + 200);
  const std::vector<HtmlFigure> small = GenomeHtmlFigures(few.view.genome);
  const std::vector<HtmlFigure> large = GenomeHtmlFigures(many.view.genome);
  ASSERT_EQ(small.size(), 3u);
  ASSERT_EQ(large.size(), 3u);
  for (const HtmlFigure& figure : small) EXPECT_FALSE(figure.svg.empty());
  for (const HtmlFigure& figure : large) {
    EXPECT_TRUE(figure.svg.empty());
    EXPECT_EQ(figure.png.compare(1, 3, "PNG"), 0);
  }
  // Sections: the significant genes, or all of a short list.
  EXPECT_EQ(GenesWithSections(few.genome, 0.05, 100).size(), 39u);  // one of the 40 is skipped
  for (const std::size_t i : GenesWithSections(many.genome, 0.05, 12)) {
    EXPECT_LE(*many.genome.genes[i].qValue, 0.05);
  }
}

TEST(HtmlReportTest, TidyFindsNoError) {
  if (!Installed(kTidy)) GTEST_SKIP() << "tidy is not installed";
  TempFolder folder;
  test_support::MadeUpScan scan = MakeScan(30);
  WriteFile(folder / "scan.html", ScanPageHtml(scan.view));
  GenePageView gene;
  gene.geneName = "Adh";
  gene.generator = "Halvorn (test)";
  gene.settings = {{"Seed", "1"}};
  gene.results = {{"R", "max G \u2265"}, {{"0", "0.007"}}};
  gene.critical = {{"R", "5% critical G"}, {{"0", "13.1"}}};
  WriteFile(folder / "gene.html", GenePageHtml(gene));
  for (const std::string page : {"scan.html", "gene.html"}) {
    const std::string command =
        std::string(kTidy) + " -errors -q " + Quoted(folder / page) + " > " + Quoted(folder / "tidy.out") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_LT(WEXITSTATUS(status), 2) << page << ":\n" << ReadFile(folder / "tidy.out");
  }
}

// In a headless browser: no console error, every row there, the table sorts
// both ways, the name filter works, and the screenshot is not blank. The
// 20,000-gene page stays within 4 MB, draws its first rows only, and reports
// its first paint and load.
TEST(HtmlBrowserTest, TheScanPageRunsSortsAndDraws) {
  if (!Installed(kChromium)) GTEST_SKIP() << "chromium is not installed";
  for (const std::size_t genes : {std::size_t{3}, std::size_t{20000}}) {
    TempFolder folder;
    const test_support::MadeUpScan scan = MakeScan(genes);
    const std::string html = ScanPageHtml(scan.view);
    WriteFile(folder / "scan.html", html);
    EXPECT_LE(html.size(), 4000000U) << genes << " genes";

    const BrowserRun dom = Chromium(folder, folder / "scan.html", "#selftest", "--dump-dom");
    ASSERT_EQ(dom.status, 0) << dom.log;
    EXPECT_EQ(ConsoleErrors(dom.log), std::vector<std::string>{}) << genes << " genes";
    const std::string expected =
        "selftest ok rows=" + std::to_string(genes) + " ascending=true descending=true filtered=";
    const std::size_t result = dom.out.find(expected);
    ASSERT_NE(result, std::string::npos) << dom.out.substr(
        dom.out.rfind("selftest") == std::string::npos ? 0 : dom.out.rfind("selftest"));
    EXPECT_TRUE(std::regex_search(dom.out.substr(result), std::regex("^[^<]*filtered=[1-9]")));
    // Every gene's row is in the DOM after the script ran.
    std::size_t rows = 0;
    for (std::size_t at = dom.out.find("<tr><td>gene"); at != std::string::npos;
         at = dom.out.find("<tr><td>gene", at + 1)) {
      if (std::isdigit(static_cast<unsigned char>(dom.out[at + 12])) != 0) ++rows;  // not the inputs' genes.fa
    }
    EXPECT_EQ(rows, genes);
    if (genes > 100) {
      // Only the first rows are drawn, so that the page loads in seconds; a button draws the rest.
      EXPECT_NE(dom.out.find("20000 of 20000 genes shown (the first 1000 drawn)"), std::string::npos);
      EXPECT_NE(dom.out.find("id=\"show-all\""), std::string::npos);
      const std::string line = dom.out.substr(result, dom.out.find('<', result) - result);
      std::cout << "[ measured ] " << genes << " genes: " << html.size() << " bytes; " << line << "\n";
    }

    const BrowserRun shot = Chromium(folder, folder / "scan.html", "",
                                     "--window-size=1200,1600 --screenshot=" + Quoted(folder / "shot.png"));
    ASSERT_EQ(shot.status, 0) << shot.log;
    EXPECT_GT(NonWhitePixels(ReadFile(folder / "shot.png")), 20000) << "a blank screenshot";
  }
}

// `halvorn run --html` on the bundled example: the page holds the --table
// file's numbers, its two figures, nothing from outside, and runs cleanly.
TEST(HtmlBrowserTest, TheRunPageHoldsTheTablesNumbersAndFigures) {
  TempFolder folder;
  const std::string example = std::string(HALVORN_EXAMPLES_DIR) + "/example.txt";
  const test_support::CommandResult run = test_support::Halvorn(
      {"run",      "--input", example,           "--output", folder / "r.txt",     "--sequences", "12",
       "--length", "2400",    "--recombination", "0,10",     "--replicates",       "200",         "--seed",
       "1",        "--table", folder / "t.tsv",  "--html",   folder / "gene.html", "--quiet"},
      test_support::TestHost(folder));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = ReadFile(folder / "gene.html");
  const std::string table = ReadFile(folder / "t.tsv");
  // Every P-value and critical value field of the table is a cell of the page.
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < table.size(); start = end + 1) {
    end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u);
  const auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
      out.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    out.push_back(line.substr(start));
    return out;
  };
  const std::vector<std::string> header = fields(lines[0]);
  for (std::size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> row = fields(lines[r]);
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i].rfind("p_", 0) != 0 && header[i].rfind("critical_", 0) != 0) continue;
      EXPECT_NE(html.find(">" + row[i] + "</td>"), std::string::npos) << header[i] << " = " << row[i];
    }
  }
  EXPECT_NE(html.find("Example gene: sliding windows of 17 variable sites"), std::string::npos);
  EXPECT_NE(html.find("simulated largest window G"), std::string::npos);
  EXPECT_EQ(OutsideReferences(html), std::vector<std::string>{});

  if (!Installed(kChromium)) GTEST_SKIP() << "chromium is not installed";
  const BrowserRun dom = Chromium(folder, folder / "gene.html", "#selftest", "--dump-dom");
  ASSERT_EQ(dom.status, 0) << dom.log;
  EXPECT_EQ(ConsoleErrors(dom.log), std::vector<std::string>{});
  EXPECT_NE(dom.out.find("selftest ok figures=2"), std::string::npos);
  const BrowserRun shot =
      Chromium(folder, folder / "gene.html", "", "--window-size=1200,1600 --screenshot=" + Quoted(folder / "shot.png"));
  ASSERT_EQ(shot.status, 0) << shot.log;
  EXPECT_GT(NonWhitePixels(ReadFile(folder / "shot.png")), 20000) << "a blank screenshot";
}

}  // namespace
}  // namespace halvorn
