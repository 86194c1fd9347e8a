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
  GeneOutcome skipped;
  skipped.index = 2;
  skipped.gene = "tim";
  skipped.source = "tim.fa";
  skipped.skipped = "no fixed difference";
  skipped.skipDetail = "the outgroup differs at no column";
  record.genes.push_back(skipped);
  for (const GeneOutcome& gene : record.genes) record.inputs.push_back({{gene.gene, gene.source}, "ab12"});
  record.significance = SummariseSignificance(record.genes);
  return record;
}

TEST(ScanJson, ReadsBackToTheSameBytes) {
  const std::string written = ScanJsonText(SampleRecord());
  EXPECT_NE(written.find("\"format_version\": 1"), std::string::npos);
  EXPECT_EQ(ScanJsonText(ReadScanJson(written, "scan.json")), written);
}

TEST(ScanJson, RefusesWhatIsNotAScan) {
  EXPECT_THROW(ReadScanJson("{\"program\": \"halvorn\"}", "x.json"), UsageError);
  EXPECT_THROW(ReadScanJson("not json", "x.json"), UsageError);
}

TEST(ScanJournal, DropsALastLineCutByAStop) {
  const fs::path folder = fs::temp_directory_path() / ("halvorn_journal_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "scan.tsv.journal").string();
  const std::string identity = "{\"journal\":\"halvorn scan\",\"seed\":5}";
  const std::string whole = identity + "\n" + GeneOutcomeLine(TestedGene(0, "adh")) + "\n";
  const std::string cut = GeneOutcomeLine(TestedGene(1, "per"));
  {
    std::ofstream out(path, std::ios::binary);
    out << whole << cut.substr(0, cut.size() / 2);
  }
  const JournalContents contents = ReadScanJournal(path);
  EXPECT_EQ(contents.identity, identity);
  ASSERT_EQ(contents.genes.size(), 1U);
  EXPECT_EQ(contents.genes[0].gene, "adh");
  EXPECT_EQ(contents.wholeBytes, whole.size());
  fs::remove_all(folder);
}

std::string NameOf(const std::string& path) { return fs::path(path).stem().string(); }

TEST(AlignmentList, TakesPathsAndNames) {
  struct Case {
    std::string text;
    std::vector<GeneEntry> genes;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a.fa\nb.fa\n", {{"a", "a.fa"}, {"b", "b.fa"}}, false},
      {"# header\n\na.fa\tAdh1\r\nb.fa", {{"Adh1", "a.fa"}, {"b", "b.fa"}}, false},
      {"", {}, false},
      {"\tname\n", {}, true},
      {"a.fa\t\n", {}, true},
      {"a.fa\tx\ty\n", {}, true},
  };
  for (const Case& item : cases) {
    std::string problem;
    const std::vector<GeneEntry> genes = ParseAlignmentList(item.text, &NameOf, problem);
    EXPECT_EQ(!problem.empty(), item.refused) << item.text;
    if (item.refused) continue;
    ASSERT_EQ(genes.size(), item.genes.size()) << item.text;
    for (std::size_t i = 0; i < genes.size(); ++i) {
      EXPECT_EQ(genes[i].name, item.genes[i].name) << item.text;
      EXPECT_EQ(genes[i].source, item.genes[i].source) << item.text;
    }
  }
}

}  // namespace
}  // namespace halvorn
