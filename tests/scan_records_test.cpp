// The scan's records read back: the JSON file, the journal after a stop
// cut its last line, and the --alignment-list file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "records/scan_journal_file.h"
#include "records/scan_json.h"
#include "scan/gene_list.h"
#include "scan/scan_pvalues.h"

namespace halvorn {
namespace {

namespace fs = std::filesystem;

// Builds a gene that was tested and not skipped. The fourth test has no value, so both its
// observed statistic and its count are empty at each recombination value. 0.1 + 0.2 is not the
// double nearest to 0.3; at full precision it prints as 0.30000000000000004.
GeneOutcome TestedGene(std::size_t index, const std::string& name) {
  GeneOutcome gene;
  gene.index = index;
  gene.gene = name;
  gene.source = name + ".fa";
  gene.seed = 12345U + static_cast<std::uint32_t>(index);
  gene.classified = true;
  gene.sequences = 8;
  gene.completeColumns = 1200;
  gene.polymorphisms = 17;
  gene.fixedDifferences = 9;
  gene.gapColumns = 3;
  gene.replicates = 1000;
  gene.observed = {4.25, 7.0, 0.1 + 0.2, std::nullopt};
  gene.parameters = {{0.0, {12, 500, 1, std::nullopt}}, {4.5, {3, 999, 0, std::nullopt}}};
  return gene;
}

// Mixes the cases a reader must tell apart: a tested gene with a place, one without, and a skipped
// gene whose numbers keep their defaults. The JSON tests share it, so changing a value here can
// change what they expect.
ScanRecord SampleRecord() {
  ScanRecord record;
  record.commandLine = {"halvorn", "scan", "--outgroup", "out"};
  record.settings.seed = 77;
  record.settings.replicates = 1000;
  record.settings.recombination = {0.0, 4.5};
  record.settings.divergenceTime = 1.0 / 3.0;
  record.divergenceEstimate = 1.0 / 3.0;
  record.rules.outgroup = "out";
  record.genes = {TestedGene(0, "adh"), TestedGene(1, "per")};
  record.genes[0].locus = GeneLocus{"chr2", 1001, 3400};
  GeneOutcome skipped;
  skipped.index = 2;
  skipped.gene = "tim";
  skipped.source = "tim.fa";
  skipped.skipped = "no fixed difference";
  skipped.skipDetail = "the outgroup differs at no column";
  record.genes.push_back(skipped);
  // One input per gene, the skipped one included, so this runs after the last push_back.
  for (const GeneOutcome& gene : record.genes) record.inputs.push_back({{gene.gene, gene.source}, "ab12"});
  // Comes last, because the summary is worked out from the finished list of genes.
  record.significance = SummariseSignificance(record.genes);
  return record;
}

TEST(ScanJson, ReadsBackToTheSameBytes) {
  // The check writes, reads and writes again, then compares the two texts, so key order and number
  // format count as well as values.
  const std::string written = ScanJsonText(SampleRecord());
  EXPECT_NE(written.find("\"format_version\": 2"), std::string::npos);
  EXPECT_EQ(ScanJsonText(ReadScanJson(written, "scan.json")), written);
}

TEST(ScanJson, GenesKeepTheirPlaceOnTheGenome) {
  const ScanRecord record = SampleRecord();
  const ScanRecord back = ReadScanJson(ScanJsonText(record), "scan.json");
  ASSERT_EQ(back.genes.size(), 3U);
  EXPECT_EQ(back.genes[0].locus, (GeneLocus{"chr2", 1001, 3400}));
  EXPECT_FALSE(back.genes[1].locus.has_value());

  // A journal line is compact, with no space after a colon, unlike the indented file text searched
  // above for the format version.
  const std::string line = GeneOutcomeLine(record.genes[0]);
  EXPECT_NE(line.find("\"chrom\":\"chr2\",\"start\":1001,\"end\":3400"), std::string::npos) << line;
  EXPECT_NE(GeneOutcomeLine(record.genes[1]).find("\"chrom\":null,\"start\":null,\"end\":null"), std::string::npos);
  // A journal line of format 1 has no place; a place out of order or
  // without its numbers is a damaged line.
  std::string old = line;
  // The cut starts at the comma before "chrom" and ends with the end number, so what is left is
  // still valid JSON. The literal must match the sample's place character for character.
  old.erase(old.find(",\"chrom\""), std::string(",\"chrom\":\"chr2\",\"start\":1001,\"end\":3400").size());
  const std::optional<GeneOutcome> before = ParseGeneOutcomeLine(old);
  ASSERT_TRUE(before.has_value()) << old;
  EXPECT_FALSE(before->locus.has_value());
  // In turn: a start below 1, a start one past the end 3400, a chromosome without its start, and a
  // number given as a string.
  for (const char* damaged : {"\"start\":0", "\"start\":3401", "\"start\":null", "\"start\":\"1001\""}) {
    std::string text = line;
    text.replace(text.find("\"start\":1001"), std::string("\"start\":1001").size(), damaged);
    EXPECT_FALSE(ParseGeneOutcomeLine(text).has_value()) << text;
  }
}

TEST(ScanJson, RefusesWhatIsNotAScan) {
  // Valid JSON that names the program is still refused when the rest of a scan is absent.
  EXPECT_THROW(ReadScanJson("{\"program\": \"halvorn\"}", "x.json"), UsageError);
  EXPECT_THROW(ReadScanJson("not json", "x.json"), UsageError);
}

TEST(ScanJournal, DropsALastLineCutByAStop) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("halvorn_journal_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "scan.tsv.journal").string();
  const std::string identity = "{\"journal\":\"halvorn scan\",\"seed\":5}";
  const std::string whole = identity + "\n" + GeneOutcomeLine(TestedGene(0, "adh")) + "\n";
  const std::string cut = GeneOutcomeLine(TestedGene(1, "per"));
  {
    // Binary mode keeps each newline one byte, which the byte count below relies on. The inner
    // block closes the stream, so everything is on disk before the journal is read.
    std::ofstream out(path, std::ios::binary);
    out << whole << cut.substr(0, cut.size() / 2);
  }
  const JournalContents contents = ReadScanJournal(path);
  EXPECT_EQ(contents.identity, identity);
  ASSERT_EQ(contents.genes.size(), 1U);
  EXPECT_EQ(contents.genes[0].gene, "adh");
  // Counts the identity line and the one complete gene line with their newlines, and none of the
  // half line after them.
  EXPECT_EQ(contents.wholeBytes, whole.size());
  fs::remove_all(folder);
}

std::string NameOf(const std::string& path) { return fs::path(path).stem().string(); }

TEST(AlignmentList, TakesPathsNamesAndCoordinates) {
  // The expected genes are compared only when the text is accepted.
  struct Case {
    std::string text;
    std::vector<GeneEntry> genes;
    bool refused;
  };
  const GeneLocus adh{"chr2", 1001, 3400};
  const std::vector<Case> cases = {
      {"a.fa\nb.fa\n", {{"a", "a.fa"}, {"b", "b.fa"}}, false},
      {"# header\n\na.fa\tAdh1\r\nb.fa", {{"Adh1", "a.fa"}, {"b", "b.fa"}}, false},
      {"", {}, false},
      {"\tname\n", {}, true},
      {"a.fa\t\n", {}, true},
      {"a.fa\tx\ty\n", {}, true},
      // Coordinates: chromosome, start, end after the name, on some lines only.
      {"a.fa\tAdh1\tchr2\t1001\t3400\r\nb.fa\n", {{"Adh1", "a.fa", adh}, {"b", "b.fa"}}, false},
      {"a.fa\tA\tX\t7\t7\n", {{"A", "a.fa", GeneLocus{"X", 7, 7}}}, false},
      {"a.fa\tA\tchr2\t1001\n", {}, true},
      {"a.fa\tA\tchr2\t1001\t3400\t+\n", {}, true},
      {"a.fa\tA\t\t1001\t3400\n", {}, true},
      {"a.fa\tA\tchr2\t0\t3400\n", {}, true},
      {"a.fa\tA\tchr2\t3400\t1001\n", {}, true},
      {"a.fa\tA\tchr2\t1,001\t3400\n", {}, true},
      {"a.fa\tA\tchr2\t-5\t3400\n", {}, true},
      {"a.fa\tA\tchr2\t1001\t99999999999999999999\n", {}, true},
  };
  for (const Case& item : cases) {
    std::string problem;
    const std::vector<GeneEntry> genes = ParseAlignmentList(item.text, &NameOf, problem);
    // The problem text is also the verdict: empty means the list was accepted.
    EXPECT_EQ(!problem.empty(), item.refused) << item.text;
    if (item.refused) continue;
    ASSERT_EQ(genes.size(), item.genes.size()) << item.text;
    for (std::size_t i = 0; i < genes.size(); ++i) {
      EXPECT_EQ(genes[i].name, item.genes[i].name) << item.text;
      EXPECT_EQ(genes[i].source, item.genes[i].source) << item.text;
      EXPECT_EQ(genes[i].locus, item.genes[i].locus) << item.text;
    }
  }
}

}  // namespace
}  // namespace halvorn
