// `halvorn scan --vcf`: genes read out of variant calls through the whole
// command in-process: a gene the VCF cannot give is a skipped row, a BED and
// a GFF3 of the same genes give the same rows, and a row is the run of
// `halvorn sites --vcf` then `halvorn run --input` with the row's seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_harness.h"
#include "scan_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

using Table = std::vector<std::map<std::string, std::string>>;

// Turns the table into one map per row, keyed by the names in the header line, so the tests don't
// depend on column order. Text without a header gives an empty table.
Table ParseTable(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) fields.push_back(cell);
    // Reading up to a tab yields nothing after a final tab, so a last empty field would be lost:
    // "a" and a tab give one field, and this adds the second.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    lines.push_back(fields);
  }
  Table table;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::map<std::string, std::string> row;
    // A row shorter than the header is filled with empty strings, so looking up a header's column
    // can't throw. Fields beyond the header are dropped.
    for (std::size_t c = 0; c < lines[0].size(); ++c) row[lines[0][c]] = c < lines[i].size() ? lines[i][c] : "";
    table.push_back(row);
  }
  return table;
}

// Variable positions only (read with --variants-only), three diploid ingroup
// samples and "out": P where sample a is heterozygous, F where the ingroup is
// all ALT. Gene one holds chr1:1-60, gene two chr1:101-160; gene three lies
// on chr9, which the VCF lacks.
std::string MakeVcf() {
  std::string text =
      "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=1000>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\tout\n";
  // In a fixed record the ingroup is all ALT and "out" is REF. Otherwise a and c carry one ALT
  // each, while b and "out" have none.
  const auto record = [&text](int position, bool fixed) {
    text += "chr1\t" + std::to_string(position) + "\t.\tA\tC\t50\tPASS\t.\tGT\t" +
            (fixed ? "1/1\t1/1\t1/1\t0/0\n" : "0/1\t0/0\t0/1\t0/0\n");
  };
  // Fixed at 10, 30 and 50; the other six are polymorphic.
  for (const int p : {5, 10, 15, 25, 30, 35, 45, 50, 55}) record(p, p % 10 == 0);
  // Fixed at 127, 135 and 141; the other six are polymorphic. 150 is one of them, since the
  // multiple-of-ten rule applies to gene one alone.
  for (const int p : {103, 108, 113, 121, 127, 135, 141, 150, 158}) record(p, p > 125 && p < 145);
  return text;
}

// The same three genes in both formats. BED counts from 0 and leaves the end out, GFF3 counts from
// 1 and includes it, so 100 to 160 here is 101 to 160 there. The GFF3 IDs differ from the names on
// purpose of the comparison: the rows must carry Name.
const std::string kBed = "chr1\t0\t60\tone\nchr1\t100\t160\ttwo\nchr9\t0\t50\tthree\n";
const std::string kGff3 =
    "##gff-version 3\n"
    "chr1\tx\tgene\t1\t60\t.\t+\t.\tID=g1;Name=one\n"
    "chr1\tx\tgene\t101\t160\t.\t+\t.\tID=g2;Name=two\n"
    "chr9\tx\tgene\t1\t50\t.\t+\t.\tID=g3;Name=three\n";

// Takes file names inside the folder, not paths. The test that repeats a row with `halvorn run`
// states the recombination values and replicates again, so a change here has to be made there too.
std::vector<std::string> ScanArgs(const TempFolder& folder, const std::string& genes, const std::string& table) {
  return {"scan",
          "--vcf",
          folder / "calls.vcf",
          "--genes",
          folder / genes,
          "--outgroup",
          "out",
          "--recombination",
          "0,4",
          "--replicates",
          "40",
          "--seed",
          "5",
          "--variants-only",
          "--quiet",
          "--table",
          folder / table};
}

TEST(ScanVcf, GenesFromBedAndGff3GiveTheRowsOfSitesThenRun) {
  TempFolder folder;
  WriteFile(folder / "calls.vcf", MakeVcf());
  WriteFile(folder / "genes.bed", kBed);
  WriteFile(folder / "genes.gff3", kGff3);
  const auto bed = Halvorn(ScanArgs(folder, "genes.bed", "bed.tsv"), TestHost(folder));
  ASSERT_EQ(bed.status, 0) << bed.err;
  const auto gff = Halvorn(ScanArgs(folder, "genes.gff3", "gff.tsv"), TestHost(folder));
  ASSERT_EQ(gff.status, 0) << gff.err;
  // A gene on an absent chromosome is counted with its reason and does not fail the scan, which
  // still exits with 0.
  EXPECT_NE(bed.out.find("2 tested, 1 skipped (1 chromosome not in the VCF)"), std::string::npos) << bed.out;
  const Table table = ParseTable(ReadFile(folder / "bed.tsv"));
  // Whole rows are compared, the source column included, so the source has to name the VCF and the
  // range and not the gene file.
  EXPECT_EQ(ParseTable(ReadFile(folder / "gff.tsv")), table);
  ASSERT_EQ(table.size(), 3U);
  EXPECT_EQ(table[0].at("gene"), "one");
  EXPECT_EQ(table[0].at("source"), folder / "calls.vcf" + ":chr1:1-60");
  EXPECT_EQ(table[2].at("gene"), "three");
  EXPECT_EQ(table[2].at("skipped"), "chromosome not in the VCF");
  // Every gene's place, 1-based and both included (the BED's 0-based start
  // plus one), skipped genes too.
  const std::vector<std::vector<std::string>> places = {
      {"chr1", "1", "60"}, {"chr1", "101", "160"}, {"chr9", "1", "50"}};
  for (std::size_t g = 0; g < places.size(); ++g) {
    EXPECT_EQ((std::vector<std::string>{table[g].at("chrom"), table[g].at("start"), table[g].at("end")}), places[g])
        << table[g].at("gene");
  }
  // Only the first two genes; the third was skipped and has no counts to compare.
  for (std::size_t g = 0; g < 2; ++g) {
    const auto& row = table[g];
    SCOPED_TRACE(row.at("gene"));
    EXPECT_EQ(row.at("skipped"), "");
    // Three diploid ingroup samples give six sequences; the outgroup is not counted.
    EXPECT_EQ(row.at("sequences"), "6");
    // The length is the gene's span of 60 positions, not its nine variable ones.
    EXPECT_EQ(row.at("length"), "60");
    const std::string sites = folder / (row.at("gene") + ".sites");
    // First half of the manual route: the sites of this one gene, read from the same VCF with the
    // same outgroup and --variants-only.
    const auto written = Halvorn({"sites", "--vcf", folder / "calls.vcf", "--outgroup", "out", "--genes",
                                  folder / "genes.bed", "--gene", row.at("gene"), "--variants-only", "--output", sites},
                                 TestHost(folder));
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string json = folder / (row.at("gene") + ".json");
    // Second half: sequences, length, seed and divergence time come from the row itself, so the
    // test also shows that a row holds what is needed to repeat it. The recombination values and
    // replicates must equal those of the scan, or the counts would differ.
    const auto run = Halvorn({"run",
                              "--input",
                              sites,
                              "--sequences",
                              row.at("sequences"),
                              "--length",
                              row.at("length"),
                              "--recombination",
                              "0,4",
                              "--replicates",
                              "40",
                              "--seed",
                              row.at("seed"),
                              "--null-model",
                              "coalescent",
                              "--divergence-time",
                              row.at("divergence_time"),
                              "--output",
                              folder / (row.at("gene") + ".txt"),
                              "--json",
                              json,
                              "--quiet"},
                             TestHost(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = nlohmann::json::parse(ReadFile(json));
    // The table numbers the recombination values from 1 and the JSON array from 0, so r1_k_runs is
    // compared with results[0].
    for (int r = 1; r <= 2; ++r) {
      const auto& k = result["results"][static_cast<std::size_t>(r - 1)]["counts"];
      for (const char* test : {"max_g", "runs", "ks", "avg_g"}) {
        // A test without a count is null in the JSON and NA in the table.
        const std::string expected = k[test].is_null() ? "NA" : std::to_string(k[test].get<long>());
        EXPECT_EQ(row.at("r" + std::to_string(r) + "_k_" + test), expected) << test;
      }
    }
  }
}

TEST(ScanVcf, AStoppedScanResumesAndAChangedGeneFileRefusesTheJournal) {
  TempFolder folder;
  WriteFile(folder / "calls.vcf", MakeVcf());
  WriteFile(folder / "genes.bed", kBed);
  // An uninterrupted scan with the same settings, kept for the comparison at the end.
  ASSERT_EQ(Halvorn(ScanArgs(folder, "genes.bed", "whole.tsv"), TestHost(folder)).status, 0);

  std::vector<std::string> args = ScanArgs(folder, "genes.bed", "part.tsv");
  // With one thread no second gene is in progress when the scan stops, so the journal holds the
  // one gene that the resumed run reports.
  args.insert(args.end(), {"--threads", "1"});
  const auto stopped = test_support::ScanStoppedAfter(args, TestHost(folder), 1);
  // 130 is the usual exit status after an interrupt: 128 plus signal number 2.
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  ASSERT_TRUE(std::filesystem::exists(folder / "part.tsv.journal"));

  // Stays in the arguments for both runs below, the refused one and the one that resumes.
  args.emplace_back("--resume");
  // Same coordinates, another CDS layout would hide here: the file's digest tells.
  WriteFile(folder / "genes.bed", "# changed\n" + kBed);
  const auto refused = Halvorn(args, TestHost(folder));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("other settings or inputs"), std::string::npos) << refused.err;
  // Puts back exactly the first bytes, so the journal matches again.
  WriteFile(folder / "genes.bed", kBed);
  const auto resumed = Halvorn(args, TestHost(folder));
  // Success here also shows that the refused run left the journal in place.
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Resumed: 1 genes"), std::string::npos) << resumed.out;
  // The joined result must equal the uninterrupted table byte for byte, so the stop leaves no
  // trace in it.
  EXPECT_EQ(ReadFile(folder / "part.tsv"), ReadFile(folder / "whole.tsv"));
}

TEST(ScanVcf, RefusesMixedInputsAndVcfOptionsWithoutVcf) {
  TempFolder folder;
  WriteFile(folder / "calls.vcf", MakeVcf());
  WriteFile(folder / "genes.bed", kBed);
  const std::string vcf = folder / "calls.vcf";
  const std::string table = folder / "t.tsv";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases go from options that don't fit together, through a value that is no number, to an
  // outgroup name the VCF does not have.
  const std::vector<Case> cases = {
      {{"scan", "--vcf", vcf, "--outgroup", "out"}, "--vcf needs --genes"},
      {{"scan", "x.fa", "--vcf", vcf, "--genes", folder / "genes.bed", "--outgroup", "out"}, "not both"},
      // --genes places alignments (scan_command_test.cpp); the site rules need a VCF.
      {{"scan", "x.fa", "--ingroup-samples", "a,b", "--outgroup", "out"}, "--ingroup-samples needs --vcf FILE"},
      {{"scan", "x.fa", "--mask", folder / "genes.bed", "--outgroup", "out"}, "--mask needs --vcf FILE"},
      {{"scan", "--vcf", vcf, "--genes", folder / "genes.bed", "--outgroup-match", "o"}, "--outgroup"},
      {{"scan", "--vcf", vcf, "--genes", folder / "genes.bed", "--outgroup", "out", "--min-qual", "x"}, "--min-qual"},
      {{"scan", "--vcf", vcf, "--genes", folder / "genes.bed", "--outgroup", "nobody"}, "nobody"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The remaining options are added to every case, so that none is refused just for lacking
    // them.
    for (const char* a : {"--recombination", "0", "--replicates", "10", "--table"}) args.emplace_back(a);
    args.push_back(table);
    const auto result = Halvorn(args, TestHost(folder));
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // All cases write to one table path, so a single check after the loop shows that none of them
  // left any rows.
  EXPECT_TRUE(ReadFile(table).empty());
}

}  // namespace
}  // namespace halvorn
