// Variant calls to variable sites: each site rule on a one-record VCF, gene
// files in BED and GFF3, region edges, a VCF made from an alignment against
// the alignment itself, every file form (plain, bgzipped, BCF, with and
// without an index), the refusals, and `halvorn sites --vcf`.
#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "command_harness.h"
#include "observed/input_reader.h"
#include "session_harness.h"
#include "variants/gene_regions.h"
#include "variants/variants_error.h"
#include "variants/vcf_gene_sites.h"

namespace halvorn {
namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// The tests append record lines straight after this header. A matching record therefore has nine
// fixed columns and one genotype for each of a, b, c and out, 13 tab-separated columns in all.
// With out as the outgroup, the diploid samples a, b and c give six ingroup sequences, the n=6
// seen in the expected rows.
const std::string kHeader =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=chr1,length=100000>\n"
    "##contig=<ID=chr2,length=100000>\n"
    "##FILTER=<ID=PASS,Description=\"All filters passed\">\n"
    "##FILTER=<ID=LowQual,Description=\"Low quality\">\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\tout\n";

// A failed ASSERT returns from this helper alone and the calling test runs on, so a write error
// here can be followed by further failures in the reading code.
void WriteBgzip(const std::string& path, const std::string& text) {
  BGZF* file = bgzf_open(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(bgzf_write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Closing flushes the last compressed block and writes the end-of-file marker, so the file is
  // complete only once this has succeeded.
  ASSERT_EQ(bgzf_close(file), 0);
}

// The text must be sorted by position with each contig's records together, or the index build
// fails. A test for unsorted input therefore has to use a plain file.
void WriteIndexedVcf(const std::string& path, const std::string& text) {
  WriteBgzip(path, text);
  // A minimum shift of 0 asks htslib for a TBI index, which it places beside the data file, where
  // a reader looks for it by name.
  ASSERT_EQ(tbx_index_build(path.c_str(), 0, &tbx_conf_vcf), 0);
}

// Converts a plain VCF to BCF, with a CSI index when `indexed`.
void WriteBcf(const std::string& vcfPath, const std::string& bcfPath, bool indexed) {
  // The header read from the VCF is needed for both directions: it decodes the text records and
  // numbers the contigs, filters and samples in the BCF.
  htsFile* in = hts_open(vcfPath.c_str(), "r");
  ASSERT_NE(in, nullptr);
  bcf_hdr_t* header = bcf_hdr_read(in);
  htsFile* out = hts_open(bcfPath.c_str(), "wb");
  ASSERT_EQ(bcf_hdr_write(out, header), 0);
  // One record buffer serves the whole copy. Each read overwrites it, so it has to be written out
  // before the next read.
  bcf1_t* record = bcf_init();
  while (bcf_read(in, header, record) == 0) ASSERT_EQ(bcf_write(out, header, record), 0);
  bcf_destroy(record);
  bcf_hdr_destroy(header);
  hts_close(in);
  // The output must be closed before it is indexed, because the last block reaches the disk on
  // closing and the index build opens the file anew by its path.
  hts_close(out);
  if (indexed) {
    // The second argument is the CSI minimum shift: the smallest index interval spans 2^14 = 16384
    // bases.
    ASSERT_EQ(bcf_index_build(bcfPath.c_str(), 14), 0);
  }
}

// Collects what ForEachVcfGene hands to its callback, so that tests can look at genes by index.
// Any refusal passes through as an exception, which the refusal tests rely on. The default samples
// make out the outgroup and a, b and c the ingroup.
std::vector<VcfGeneSites> ReadGenes(const std::string& path, const std::vector<GeneRegion>& genes,
                                    const VcfSiteRules& rules = {}, const VcfSampleChoice& samples = {"out", ""}) {
  std::vector<VcfGeneSites> result;
  // The callback receives an rvalue, so the gene is moved into the vector and its site lists are
  // not copied.
  ForEachVcfGene(path, samples, rules, genes, [&result](VcfGeneSites&& gene) { result.push_back(std::move(gene)); });
  // Genes may arrive in another order than they were asked for, for instance when the list goes
  // back to an earlier chromosome. Sorting by geneIndex makes result[i] belong to genes[i] and
  // lets two reads be compared entry by entry.
  std::sort(result.begin(), result.end(),
            [](const VcfGeneSites& a, const VcfGeneSites& b) { return a.geneIndex < b.geneIndex; });
  return result;
}

// "3P@102 7F@106": each site's gene position, class and reference position.
std::string SitesOf(const VcfGeneSites& gene) {
  std::string text;
  const auto& sites = gene.classification.sites;
  // The two vectors run in parallel: referencePositions[i] is the chromosome position of sites[i].
  // The site's own position counts the gene's complete positions, so the two drift apart wherever
  // a position was dropped.
  for (std::size_t i = 0; i < sites.size(); ++i) {
    text += (text.empty() ? "" : " ") + std::to_string(sites[i].position) + sites[i].siteClass + "@" +
            std::to_string(gene.referencePositions[i]);
  }
  return text;
}

// Everything a gene's value holds, on one line, for comparisons.
std::string Row(const VcfGeneSites& gene) {
  const SiteClassification& c = gene.classification;
  const VcfDroppedPositions& d = gene.dropped;
  std::ostringstream row;
  // The eight numbers after drop= stand in the order masked, not listed, filtered, low quality,
  // ingroup missing, outgroup missing, outgroup heterozygous, other genotype. The two after rec=
  // are non-SNP records and duplicate records. Expected strings in the tests depend on this order.
  row << gene.gene.name << " " << gene.gene.chromosome << ":" << gene.gene.start << "-" << gene.gene.end
      << " n=" << gene.Sequences() << " L=" << c.completeColumns << " drop=" << d.masked << "," << d.notListed << ","
      << d.filtered << "," << d.lowQuality << "," << d.ingroupMissing << "," << d.outgroupMissing << ","
      << d.outgroupHeterozygous << "," << d.otherGenotype << " rec=" << gene.nonSnpRecords << ","
      << gene.duplicateRecords << " [" << SitesOf(gene) << "]";
  return row.str();
}

// What became of the gene's only position.
std::string FateOfOnePosition(const VcfGeneSites& gene) {
  // Meant for a gene of length one, where each count is 0 or 1 and the first count equal to 1
  // tells the outcome. The order of the checks matters: a variable position is also a complete
  // column, so testing completeColumns first would report every polymorphism as invariant.
  const SiteClassification& c = gene.classification;
  const VcfDroppedPositions& d = gene.dropped;
  if (c.polymorphisms == 1) {
    return std::string("P") + (c.multiBasePolymorphisms == 1 ? " multi" : "") +
           (c.divergentPolymorphisms == 1 ? " divergent" : "");
  }
  if (c.fixedDifferences == 1) return "F";
  // Reached when the position is neither polymorphic nor a fixed difference, so a complete column
  // here has the same base in all sequences.
  if (c.completeColumns == 1) return "invariant";
  if (d.masked == 1) return "masked";
  if (d.notListed == 1) return "not listed";
  if (d.filtered == 1) return "filtered";
  if (d.lowQuality == 1) return "low quality";
  if (d.ingroupMissing == 1) return "ingroup missing";
  if (d.outgroupMissing == 1) return "outgroup missing";
  if (d.outgroupHeterozygous == 1) return "outgroup heterozygous";
  if (d.otherGenotype == 1) return "other genotype";
  // No test case expects this text, so a position that is counted nowhere makes the comparison
  // fail instead of passing unnoticed.
  return "?";
}

// One row of the rule table below. The two record counts default to zero, so a row names them just
// where an indel or a second SNP record is part of the case.
struct OneRecordCase {
  const char* what;
  std::string records;  // the lines at chr1:5, "REF ALT QUAL FILTER a b c out" each, ';' between records
  VcfSiteRules rules;
  std::string expected;
  LongInt nonSnpRecords = 0;
  LongInt duplicateRecords = 0;
};

// Turns the short notation into VCF lines at chr1:5. "A G 50 PASS 0/1 0/0 0/0 0/0" becomes chr1,
// 5, '.', A, G, 50, PASS, '.', GT and the four genotypes, joined by tabs. Fields are split at
// blanks, so one can't be empty and a missing value has to be written as '.'.
std::string RecordLines(const std::string& records) {
  std::string text;
  std::istringstream lines(records);
  for (std::string line; std::getline(lines, line, ';');) {
    std::istringstream fields(line);
    std::string ref, alt, qual, filter, a, b, c, out;
    fields >> ref >> alt >> qual >> filter >> a >> b >> c >> out;
    text += "chr1\t5\t.\t";
    // The fields are appended in VCF column order; ID before them and INFO after them are fixed at
    // '.'.
    for (const std::string* field : {&ref, &alt, &qual, &filter}) text.append(*field).append("\t");
    text += ".\tGT";
    for (const std::string* field : {&a, &b, &c, &out}) text.append("\t").append(*field);
    text += "\n";
  }
  return text;
}

// This helper and the next two each switch on a single rule and leave the others at their
// defaults, so a table row shows the effect of that rule alone.
VcfSiteRules PassOnly() {
  VcfSiteRules rules;
  rules.passOnly = true;
  return rules;
}
// The threshold is inclusive: with 20, a QUAL of 20 is kept, while 19.5 and a missing QUAL are
// dropped as low quality.
VcfSiteRules MinQual(double q) {
  VcfSiteRules rules;
  rules.minQual = q;
  return rules;
}
// With this rule a position without a SNP record counts as invariant instead of being dropped as
// not listed. A SNP record that fails another rule is still dropped.
VcfSiteRules VariantsOnly() {
  VcfSiteRules rules;
  rules.variantsOnly = true;
  return rules;
}

TEST(VcfSiteRules, EachRecordIsClassedOrDroppedByOneRule) {
  // The class follows from the bases called, not from the number of ALT alleles. With "A C,G" and
  // 0/1 2/2 0/0 0/0 the ingroup holds A, C and G, hence "P multi". With 0/1 0/0 0/0 2/2 it holds A
  // and C while the outgroup has G, hence "P divergent". With 1/1 in all four samples everyone
  // carries G, so the position is invariant although it differs from REF. Calling the symbolic
  // allele drops the position; merely listing it does not.
  const std::vector<OneRecordCase> cases = {
      {"biallelic polymorphism", "A G 50 PASS 0/1 0/0 0/0 0/0", {}, "P"},
      {"phased genotypes", "A G 50 PASS 0|1 0|0 0|0 0|0", {}, "P"},
      {"fixed difference", "A G 50 PASS 1/1 1/1 1/1 0/0", {}, "F"},
      {"haploid outgroup", "A G 50 PASS 1/1 1/1 1/1 0", {}, "F"},
      {"invariant, no ALT", "A . 50 PASS 0/0 0/0 0/0 0/0", {}, "invariant"},
      {"outgroup shares an ingroup allele", "A G 50 PASS 1/1 1/1 1/1 1/1", {}, "invariant"},
      {"multiallelic, three ingroup bases", "A C,G 50 PASS 0/1 2/2 0/0 0/0", {}, "P multi"},
      {"multiallelic fixed difference", "A C,G 50 PASS 2/2 2/2 2/2 1/1", {}, "F"},
      {"outgroup base none of the ingroup's", "A C,G 50 PASS 0/1 0/0 0/0 2/2", {}, "P divergent"},
      {"indel", "A AT 50 PASS 0/1 0/0 0/0 0/0", {}, "not listed", 1},
      {"indel beside a SNP record", "A AT 50 PASS 0/1 0/0 0/0 0/0;A G 50 PASS 1/1 1/1 1/1 0/0", {}, "F", 1},
      {"second SNP record at a position", "A G 50 PASS 1/1 1/1 1/1 0/0;A C 50 PASS 0/1 0/0 0/0 0/0", {}, "F", 0, 1},
      {"ingroup call missing", "A G 50 PASS ./. 0/0 0/1 0/0", {}, "ingroup missing"},
      {"ingroup allele half missing", "A G 50 PASS 0/. 0/0 0/1 0/0", {}, "ingroup missing"},
      {"outgroup call missing", "A G 50 PASS 0/1 0/0 0/0 ./.", {}, "outgroup missing"},
      {"heterozygous outgroup", "A G 50 PASS 1/1 1/1 1/1 0/1", {}, "outgroup heterozygous"},
      {"symbolic allele called", "A <*> 50 PASS 0/1 0/0 0/0 0/0", {}, "other genotype"},
      {"symbolic allele not called", "A C,<*> 50 PASS 0/1 0/0 0/0 0/0", {}, "P"},
      {"filtered, --pass-only", "A G 50 LowQual 0/1 0/0 0/0 0/0", PassOnly(), "filtered"},
      {"filtered, kept without --pass-only", "A G 50 LowQual 0/1 0/0 0/0 0/0", {}, "P"},
      {"FILTER '.' passes --pass-only", "A G 50 . 0/1 0/0 0/0 0/0", PassOnly(), "P"},
      {"QUAL below --min-qual", "A G 19.5 PASS 0/1 0/0 0/0 0/0", MinQual(20), "low quality"},
      {"QUAL missing with --min-qual", "A G . PASS 0/1 0/0 0/0 0/0", MinQual(20), "low quality"},
      {"QUAL at --min-qual", "A G 20 PASS 0/1 0/0 0/0 0/0", MinQual(20), "P"},
      {"only an indel, --variants-only", "A AT 50 PASS 0/1 0/0 0/0 0/0", VariantsOnly(), "invariant", 1},
      {"drop rules before --variants-only", "A G 50 PASS ./. 0/0 0/1 0/0", VariantsOnly(), "ingroup missing"},
  };
  TempFolder folder;
  for (const OneRecordCase& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = folder / "one.vcf";
    // The same file is rewritten for each case. It is plain text without an index, so no stale
    // index can outlive a rewrite.
    WriteFile(path, kHeader + RecordLines(test.records));
    const auto genes = ReadGenes(path, {ParseRegionText("chr1:5-5")}, test.rules);
    // This must stop the test, since genes[0] is read right after it.
    ASSERT_EQ(genes.size(), 1U);
    EXPECT_EQ(FateOfOnePosition(genes[0]), test.expected);
    // An indel is counted here and doesn't take the position: a SNP record at the same position is
    // still classed, and counts as the first one there.
    EXPECT_EQ(genes[0].nonSnpRecords, test.nonSnpRecords);
    // Of two SNP records at one position the first decides. In the table the first gives F and the
    // second, which would give P, is just counted.
    EXPECT_EQ(genes[0].duplicateRecords, test.duplicateRecords);
    // The gene has one position, so this sum says that it is either complete or dropped for
    // exactly one reason. A position counted twice would give 2, a lost one 0.
    EXPECT_EQ(genes[0].classification.completeColumns + genes[0].dropped.Total(), 1);
  }
}

TEST(VcfSiteRules, MaskedPositionsAndUnlistedOnesAreDropped) {
  TempFolder folder;
  const std::string path = folder / "calls.vcf";
  // Position 4 would be a fixed difference by its genotypes, so a mask that was ignored or shifted
  // by one would show up in the row as an extra F site or a lost P.
  WriteFile(path, kHeader + "chr1\t3\t.\tA\tG\t50\tPASS\t.\tGT\t0/1\t0/0\t0/0\t0/0\n" +
                      "chr1\t4\t.\tA\tG\t50\tPASS\t.\tGT\t1/1\t1/1\t1/1\t0/0\n" +
                      "chr1\t6\t.\tA\t.\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0\n");
  WriteFile(folder / "mask.bed", "chr1\t3\t4\n");  // position 4
  VcfSiteRules rules;
  rules.maskPath = folder / "mask.bed";
  const auto genes = ReadGenes(path, {ParseRegionText("chr1:2-6")}, rules);
  ASSERT_EQ(genes.size(), 1U);
  // 2 and 5 unlisted, 4 masked: 3 (P) and 6 complete, so the polymorphism is
  // the first of the gene's two complete positions.
  EXPECT_EQ(Row(genes[0]), "chr1:2-6 chr1:2-6 n=6 L=2 drop=1,2,0,0,0,0,0,0 rec=0,0 [1P@3]");
  // Every diploid sample supplies two sequences, named by the sample and the number of the allele
  // within its genotype, in sample order.
  EXPECT_EQ(genes[0].classification.ingroupNames, (std::vector<std::string>{"a:1", "a:2", "b:1", "b:2", "c:1", "c:2"}));
}

// Records at every position 95-205 of chr1, variable at 99, 100, 200 and 201.
std::string EdgeVcf() {
  // Each of the 111 records has a full set of calls, so inside 95-205 nothing is dropped and the
  // length of a region equals its complete positions.
  std::string text = kHeader;
  for (int p = 95; p <= 205; ++p) {
    const bool variable = p == 99 || p == 100 || p == 200 || p == 201;
    // Parity picks the class at the four variable positions. At even ones (100 and 200) a alone is
    // 0/1, which makes a polymorphism; at odd ones (99 and 201) a, b and c are all 1/1 against 0/0
    // in the outgroup, which makes a fixed difference. An edge that is off by one therefore brings
    // in a site of the other class.
    text += "chr1\t" + std::to_string(p) + "\t.\tA\t" + (variable ? "G" : ".") + "\t50\tPASS\t.\tGT\t" +
            (variable ? (p % 2 == 0 ? "0/1" : "1/1") : "0/0") + "\t" + (variable && p % 2 == 1 ? "1/1" : "0/0") + "\t" +
            (variable && p % 2 == 1 ? "1/1" : "0/0") + "\t0/0\n";
  }
  return text;
}

TEST(VcfGeneRegions, BedAndGff3EdgesMeanTheSamePositions) {
  TempFolder folder;
  const std::string path = folder / "edges.vcf";
  WriteFile(path, EdgeVcf());
  // BED counts from 0 and leaves the end out, so 99 and 200 mean positions 100 to 200; GFF3 and
  // region text count from 1 and include both ends. All three sources also have to arrive at the
  // name edge, since the row contains it.
  const auto fromBed = ParseBed("chr1\t99\t200\tedge\n", "genes.bed");
  const auto fromGff =
      ParseGff3("##gff-version 3\nchr1\tmade\tgene\t100\t200\t.\t+\t.\tID=g1;Name=edge\n", "gene", "genes.gff3");
  const GeneRegion fromRegion = ParseRegionText("chr1:100-200", "edge");
  for (const auto& gene : {fromBed.at(0), fromGff.at(0), fromRegion}) {
    const auto read = ReadGenes(path, {gene});
    ASSERT_EQ(read.size(), 1U);
    // 100 is the first base (position 1), 200 the last (position 101); 99 and 201 lie outside.
    EXPECT_EQ(Row(read[0]), "edge chr1:100-200 n=6 L=101 drop=0,0,0,0,0,0,0,0 rec=0,0 [1P@100 101P@200]");
  }
}

TEST(VcfGeneRegions, GeneFilesAreToldApartByContent) {
  EXPECT_EQ(DetectGeneFileFormat("##gff-version 3\n"), GeneFileFormat::kGff3);
  // Without the version line the columns decide: here the numbers stand in columns 4 and 5, as in
  // GFF3. The BED line of nine columns further down has them in columns 2 and 3, so the number of
  // columns alone is not enough.
  EXPECT_EQ(DetectGeneFileFormat("# genes\nchr1\tx\tgene\t1\t9\t.\t+\t.\tID=a\n"), GeneFileFormat::kGff3);
  EXPECT_EQ(DetectGeneFileFormat("track name=x\nchr1\t0\t9\ta\n"), GeneFileFormat::kBed);
  EXPECT_EQ(DetectGeneFileFormat("chr1\t0\t9\ta\t0\t+\t0\t9\t0\n"), GeneFileFormat::kBed);  // 9 columns, BED
  // A BED line may be split by blanks or tabs. A line without a name is called after its region in
  // 1-based form, so 10 and 20 become chr1:11-20.
  const auto blanks = ParseBed("chr1 0 9 a\nchr1\t10\t20\n", "x.bed");
  ASSERT_EQ(blanks.size(), 2U);
  EXPECT_EQ(blanks[0].name, "a");
  EXPECT_EQ(blanks[1].name, "chr1:11-20");
  // CDS lines are joined by their Parent, not by their neighbourhood or order: the parts of t1
  // come in descending order here and still give one gene. Its name comes from the mRNA line with
  // %2D decoded to '-'. No line defines t2, so its ID serves as the name. The sequence after
  // ##FASTA is not read as gene lines.
  const auto cds = ParseGff3(
      "chr1\tx\tmRNA\t10\t90\t.\t+\t.\tID=t1;Name=adh%2Dlike\n"
      "chr1\tx\tCDS\t60\t90\t.\t+\t0\tParent=t1\n"
      "chr1\tx\tCDS\t10\t20\t.\t+\t0\tParent=t1\n"
      "chr1\tx\tCDS\t40\t50\t.\t+\t0\tParent=t2\n"
      "##FASTA\n>x\nACGT\n",
      "CDS", "x.gff3");
  ASSERT_EQ(cds.size(), 2U);
  EXPECT_EQ(cds[0].name, "adh-like");
  EXPECT_EQ(cds[0].start, 10);
  EXPECT_EQ(cds[0].end, 90);
  // Length counts the bases of the parts and not the span from start to end: 10-20 gives 11 and
  // 60-90 gives 31, 42 in all, while the span is 81.
  EXPECT_EQ(cds[0].Length(), 11 + 31);
  EXPECT_EQ(cds[1].name, "t2");
  // Transcripts of genes: named by the gene's Name, with the transcript
  // alongside where the gene has several (its Name, else its ID).
  const auto genes = ParseGff3(
      "chr1\tx\tgene\t1\t99\t.\t+\t.\tID=g1;Name=adh\n"
      "chr1\tx\tmRNA\t1\t99\t.\t+\t.\tID=g1.t1;Parent=g1\n"
      "chr1\tx\tCDS\t10\t20\t.\t+\t0\tParent=g1.t1\n"
      "chr1\tx\tgene\t200\t299\t.\t+\t.\tID=g2;Name=est6\n"
      "chr1\tx\tmRNA\t200\t299\t.\t+\t.\tID=g2.t1;Parent=g2\n"
      "chr1\tx\tmRNA\t200\t299\t.\t+\t.\tID=g2.t2;Parent=g2;Name=est6-RB\n"
      "chr1\tx\tCDS\t210\t220\t.\t+\t0\tParent=g2.t1\n"
      "chr1\tx\tCDS\t230\t240\t.\t+\t0\tParent=g2.t2\n"
      "chr1\tx\tgene\t300\t399\t.\t+\t.\tID=g3\n"
      "chr1\tx\tmRNA\t300\t399\t.\t+\t.\tID=g3.t1;Parent=g3\n"
      "chr1\tx\tCDS\t310\t320\t.\t+\t0\tParent=g3.t1\n",
      "CDS", "x.gff3");
  std::vector<std::string> names;
  for (const GeneRegion& gene : genes) names.push_back(gene.name);
  // g1 has one transcript, so the gene's Name is enough. g2 has two, and each needs its own suffix
  // to keep the names distinct. g3 has no Name, so its ID stands in.
  EXPECT_EQ(names, (std::vector<std::string>{"adh", "est6:g2.t1", "est6:est6-RB", "g3"}));
}

TEST(VcfGeneRegions, BadRegionsAndGeneLinesAreRefused) {
  // In turn: no range, no end, position 0 in a 1-based region, an end before the start, an empty
  // chromosome, and a start that is not a number.
  for (const std::string text : {"chr1", "chr1:5", "chr1:0-5", "chr1:9-5", ":1-5", "chr1:a-5"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseRegionText(text), VariantsError);
  }
  // The chromosome ends at the last colon, since contig names can contain colons themselves.
  // Commas are accepted as thousands separators in the numbers.
  EXPECT_EQ(ParseRegionText("HLA-A*01:01:1,001-2,000").chromosome, "HLA-A*01:01");
  // In half-open coordinates an equal start and end is an interval without bases, so it is refused
  // instead of becoming a gene of length 0.
  EXPECT_THROW(ParseBed("chr1\t10\t10\tempty\n", "x.bed"), VariantsError);
  EXPECT_THROW(ParseBed("chr1\tten\t20\n", "x.bed"), VariantsError);
  // The attributes hold neither an ID nor a Name nor a Parent, so there is nothing to call the
  // gene by.
  EXPECT_THROW(ParseGff3("chr1\tx\tgene\t1\t9\t.\t+\t.\tNote=x\n", "gene", "x.gff3"), VariantsError);
}

// Three genes on chr1 (two overlapping), one on chr2, one on a chromosome the
// VCF lacks; ingroup a, b, c and outgroup out.
std::string GenesVcf() {
  std::string text = kHeader;
  // The seed is fixed and the raw engine values are used, because the C++ standard defines the
  // output of mt19937 exactly but leaves that of the distributions open. The file is thus the same
  // on every platform.
  std::mt19937 engine(7);
  const auto draw = [&engine] { return static_cast<unsigned>(engine()); };
  for (const std::string chromosome : {"chr1", "chr2"}) {
    for (int p = 1; p <= 400; ++p) {
      // One draw per position chooses its kind. Kinds 0 to 5 come up about once in 20 each, and
      // the remaining 14 values give a plain invariant record.
      const unsigned kind = draw() % 20;
      std::string line = chromosome + "\t" + std::to_string(p) + "\t.\t";
      if (kind == 0) {
        // The ingroup is all C and the outgroup T: a fixed difference.
        line += "C\tT\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t1/1";
      } else if (kind == 1) {
        // Sample a adds A and b adds T to the G of the others, so three ingroup bases segregate.
        line += "G\tA,T\t50\tPASS\t.\tGT\t0/1\t0/2\t0/0\t0/0";
      } else if (kind == 2) {
        // A missing ingroup call drops the position.
        line += "A\t.\t50\tPASS\t.\tGT\t./.\t0/0\t0/0\t0/0";
      } else if (kind == 3) {
        // A heterozygous outgroup drops the position.
        line += "T\tC\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/1";
      } else if (kind == 4) {
        // An indel record followed by an invariant record at the same position. Equal positions in
        // a row still count as sorted, so the text can be indexed.
        line += "T\tTA\t50\tPASS\t.\tGT\t0/0\t0/1\t0/0\t0/0\n" + chromosome + "\t" + std::to_string(p) +
                "\t.\tT\t.\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0";
      } else if (kind == 5) {
        // Leaves the position without any record, so that it ends up as not listed.
        continue;
      } else {
        line += "A\t.\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0";
      }
      text += line + "\n";
    }
  }
  return text;
}

// The order is deliberately not that of the chromosomes: g3 on chr2 stands before g4 on chr1. g1
// and g2 share positions 100 to 120, so one record has to reach both genes.
const std::string kGenesBed =
    "chr1\t9\t120\tg1\n"
    "chr1\t99\t250\tg2\n"
    "chr2\t0\t400\tg3\n"
    "chr1\t299\t300\tg4\n"
    "chr9\t0\t50\tg5\n";
// Every start is one higher than in the BED text and the ends are equal, which gives the same
// positions. Genes g2 and g5 have just an ID, so the rows agree only if the ID is used where there
// is no Name. The strand of g2 makes no difference to its row.
const std::string kGenesGff3 =
    "##gff-version 3\n"
    "chr1\tmade\tgene\t10\t120\t.\t+\t.\tID=gene1;Name=g1\n"
    "chr1\tmade\tgene\t100\t250\t.\t-\t.\tID=g2\n"
    "chr2\tmade\tgene\t1\t400\t.\t+\t.\tID=gene3;Name=g3\n"
    "chr1\tmade\tgene\t300\t300\t.\t+\t.\tID=gene4;Name=g4\n"
    "chr9\tmade\tgene\t1\t50\t.\t+\t.\tID=g5\n";

TEST(VcfGeneRegions, BedAndGff3OfTheSameGenesGiveTheSameRows) {
  TempFolder folder;
  const std::string path = folder / "genes.vcf";
  WriteFile(path, GenesVcf());
  WriteFile(folder / "genes.bed", kGenesBed);
  WriteFile(folder / "genes.gff3", kGenesGff3);
  const auto bed = ReadGenes(path, ReadGeneFile(folder / "genes.bed", "gene"));
  const auto gff = ReadGenes(path, ReadGeneFile(folder / "genes.gff3", "gene"));
  ASSERT_EQ(bed.size(), 5U);
  ASSERT_EQ(gff.size(), 5U);
  // The rows include names, coordinates, drop counts and sites, so a difference in any of these
  // between the two gene formats shows here.
  for (std::size_t i = 0; i < bed.size(); ++i) EXPECT_EQ(Row(bed[i]), Row(gff[i]));
  // A chromosome that the VCF lacks is tolerated as long as other genes lie on known ones. The
  // gene is still delivered, with all its 50 positions counted as not listed. The row doesn't show
  // this flag, so it is checked by itself.
  EXPECT_FALSE(bed[4].chromosomeInVcf);
  EXPECT_EQ(bed[4].dropped.notListed, 50);
  EXPECT_EQ(bed[3].gene.Length(), 1);
}

TEST(VcfFileForms, IndexedAndStreamedFilesGiveTheSameGenes) {
  TempFolder folder;
  const std::string text = GenesVcf();
  // This file comes first because both BCF files are converted from it.
  WriteFile(folder / "plain.vcf", text);
  WriteBgzip(folder / "stream.vcf.gz", text);
  WriteIndexedVcf(folder / "indexed.vcf.gz", text);
  WriteBcf(folder / "plain.vcf", folder / "stream.bcf", false);
  WriteBcf(folder / "plain.vcf", folder / "indexed.bcf", true);
  const auto genes = ParseBed(kGenesBed, "genes.bed");
  // The second choice leaves out b and names c before a, so the reader has to pick a subset in
  // another order than the file's. It also changes the results: without b, the positions with
  // three ingroup bases keep just G and A.
  for (const VcfSampleChoice& samples : {VcfSampleChoice{"out", ""}, VcfSampleChoice{"out", "c,a"}}) {
    SCOPED_TRACE(samples.ingroup);
    // The plain file, which has no index, sets the expected rows for the other four forms.
    const auto expected = ReadGenes(folder / "plain.vcf", genes, {}, samples);
    ASSERT_EQ(expected.size(), genes.size());
    for (const std::string name : {"stream.vcf.gz", "indexed.vcf.gz", "stream.bcf", "indexed.bcf"}) {
      SCOPED_TRACE(name);
      const auto read = ReadGenes(folder / name, genes, {}, samples);
      ASSERT_EQ(read.size(), expected.size());
      for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Row(read[i]), Row(expected[i]));
    }
  }
  // Equal rows can't tell whether an index was used, so the summary is asked directly for one file
  // of each sort.
  VcfReadSummary summary = ForEachVcfGene(folder / "indexed.bcf", {"out", ""}, {}, genes, [](VcfGeneSites&&) {});
  EXPECT_TRUE(summary.indexed);
  summary = ForEachVcfGene(folder / "stream.vcf.gz", {"out", ""}, {}, genes, [](VcfGeneSites&&) {});
  EXPECT_FALSE(summary.indexed);
}

// The message of the refusal `read` throws, or "" when it does not.
template <typename Read>
std::string Refusal(Read read) {
  // Other exception types are let through and fail the test. An empty result means that nothing
  // was refused, and searching it for a message finds nothing, so a missing refusal fails the
  // checks as well.
  try {
    read();
  } catch (const VariantsError& error) {
    return error.what();
  }
  return "";
}

TEST(VcfRefusals, SamplesChromosomesAndUnsortedFilesAreRefused) {
  TempFolder folder;
  WriteFile(folder / "genes.vcf", GenesVcf());
  const auto genes = ParseBed(kGenesBed, "genes.bed");
  const auto read = [&](const VcfSampleChoice& samples, const std::vector<GeneRegion>& regions,
                        const std::string& name = "genes.vcf") {
    return Refusal([&] { ReadGenes(folder / name, regions, {}, samples); });
  };
  // The wrong name is reported together with the samples that do exist, in header order, so the
  // user can correct it from the message.
  EXPECT_NE(read({"zz", ""}, genes)
                .find("--outgroup names zz, which is not a sample of the VCF; its 4 samples are a, b, c, out"),
            std::string::npos);
  EXPECT_NE(read({"out", "a,out"}, genes).find("the outgroup"), std::string::npos);
  EXPECT_NE(read({"out", "a,a"}, genes).find("twice"), std::string::npos);
  EXPECT_NE(read({"out", "a,,b"}, genes).find("empty name"), std::string::npos);
  // None of the genes lies on a contig of the VCF, which points to two naming styles and is
  // refused for the whole read. A single unknown chromosome among known ones, like chr9 in the
  // gene list, is not.
  const std::string chromosomes = read({"out", ""}, ParseBed("1\t0\t10\tx\n2\t0\t10\ty\n", "x.bed"));
  EXPECT_NE(chromosomes.find("the genes name 1, 2; the VCF's contigs are chr1, chr2"), std::string::npos)
      << chromosomes;
  std::string unsorted = kHeader + "chr1\t5\t.\tA\t.\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0\n" +
                         "chr1\t4\t.\tA\t.\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0\n";
  WriteFile(folder / "unsorted.vcf", unsorted);
  EXPECT_NE(read({"out", ""}, genes, "unsorted.vcf").find("not sorted by position (at chr1:4)"), std::string::npos);
  // A record cut short (here by a NUL inside the line) is refused, not read as a record without alleles.
  WriteFile(folder / "cut.vcf", kHeader + std::string("chr1\t5\t.\tA\t.\t50\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0\n") +
                                    std::string("chr1\t6", 6) + std::string(1, '\0') + "\t.\tA\t.\t50\n");
  // The count gives the records read before the bad one, and chr1:6 comes from the part of the
  // line in front of the NUL.
  EXPECT_NE(read({"out", ""}, genes, "cut.vcf").find("malformed record after 1 records (chr1:6)"), std::string::npos)
      << read({"out", ""}, genes, "cut.vcf");
  WriteFile(folder / "not.vcf", ">seq\nACGT\n");
  // Any refusal will do here; the wording for a file that is not a VCF is left open.
  EXPECT_NE(read({"out", ""}, genes, "not.vcf"), "");
  // The ingroup can also be given as the path of a file with one name per line. The comment line
  // and the blank line must be skipped, or they would be refused as unknown or empty names.
  WriteFile(folder / "names.txt", "# ingroup\nb\n\na\n");
  EXPECT_EQ(read({"out", folder / "names.txt"}, genes), "");
}

// Records whose columns do not match the header are refused by their
// shape, read from start to end or through an index, before htslib's parser
// (which writes past its buffers on some of them) sees them. The sample
// selection (`a,b` of four samples) makes htslib parse a subset, as the
// scans do.
TEST(VcfRefusals, RecordsOfTheWrongShapeAreRefusedBeforeTheyAreParsed) {
  // A valid record at position 15 goes before each bad one at 16, so the message must say "after 1
  // records". Both positions lie in g1 (10-120), so the indexed read gets to them too.
  const std::string good = "chr1\t15\t.\tA\tG\t50\tPASS\t.\tGT\t0/1\t0/0\t0/0\t0/0\n";
  // The message names the first thing found wrong. The first record has exactly 13 columns, so the
  // column count passes and the empty FILTER is reported. A trailing tab opens an empty fourteenth
  // column. In "0/1:7" there are two fields for the single key GT. The last record is put together
  // from pieces, because a NUL inside a literal would end the string there.
  const struct {
    std::string record;
    std::string message;
  } cases[] = {
      {"chr1\t16\t.\tA\tG\t50\t\t.\t\tC\t70\tP\t0/1\n", "(chr1:16): its FILTER column is empty"},
      {"chr1\t16\t.\tA\tG\t50\tPASS\t.\tGT\t0/1\t\t0/0\t0/0\n", "the column of sample b is empty"},
      {"chr1\t16\t.\tA\tG\t50\tPASS\t.\tGT\t0/1\t0/0\t0/0\t0/0\t1/1\n", "it has 14 columns where the header has 13"},
      {"chr1\t16\t.\tA\tG\t50\tPASS\t.\tGT\t0/1\n", "it has 10 columns where the header has 13"},
      {"chr1\t16\t.\tA\tG\t50\tPASS\t.\tGT::DP\t0/1\t0/0\t0/0\t0/0\n", "its FORMAT column has an empty key"},
      {"chr1\t16\t.\tA\tG\t50\tPASS\t.\tGT\t0/1:7\t0/0\t0/0\t0/0\n",
       "the column of sample a has more fields than FORMAT names"},
      {"chr1\t16\t.\tA\tG\t50\tPASS\t.\tGT\t0/1\t0/0\t0/0\t0/0\t\n", "it has 14 columns"},
      {std::string("chr1\t16", 7) + std::string(1, '\0') + "\t.\tA\t.\t50\n", "(chr1:16): it holds a NUL byte"},
  };
  TempFolder folder;
  const auto genes = ParseBed(kGenesBed, "genes.bed");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string text = kHeader + good + c.record;
    WriteFile(folder / "plain.vcf", text);
    // Building the index doesn't parse the genotypes, so it succeeds on these records and the
    // refusal is left to the reader under test.
    WriteIndexedVcf(folder / "indexed.vcf.gz", text);
    for (const std::string name : {"plain.vcf", "indexed.vcf.gz"}) {
      const std::string refusal = Refusal([&] { ReadGenes(folder / name, genes, {}, {"out", "a,b"}); });
      EXPECT_NE(refusal.find("has a malformed record after 1 records"), std::string::npos) << name << ": " << refusal;
      EXPECT_NE(refusal.find(c.message), std::string::npos) << name << ": " << refusal;
    }
  }
}

// A random alignment of 6 ingroup sequences and an outgroup, with Ns.
std::vector<std::string> RandomAlignment(int columns) {
  // Rows 0 to 5 are the ingroup and row 6 the outgroup. The fixed seed keeps the alignment, and so
  // the counts checked against it, the same in every run.
  std::mt19937 engine(11);
  const auto draw = [&engine] { return static_cast<unsigned>(engine()); };
  std::vector<std::string> rows(7, std::string(static_cast<std::size_t>(columns), 'A'));
  for (int c = 0; c < columns; ++c) {
    const char base = "ACGT"[draw() % 4];
    // All rows start out with the same base, and the event below changes at most one of them, so a
    // column differs in one row at most.
    for (auto& row : rows) row[static_cast<std::size_t>(c)] = base;
    const unsigned event = draw() % 10;
    // Three columns in ten get a new base in one ingroup row. One draw in four repeats the old
    // base and leaves the column invariant.
    if (event < 3) rows[draw() % 6][static_cast<std::size_t>(c)] = "ACGT"[draw() % 4];
    if (event == 3) rows[6][static_cast<std::size_t>(c)] = "ACGT"[draw() % 4];
    // One column in ten gets an N in any of the seven rows, so the missing data can fall on the
    // outgroup as well.
    if (event == 4) rows[draw() % 7][static_cast<std::size_t>(c)] = 'N';
  }
  return rows;
}

TEST(VcfFromAlignment, GivesTheSitesOfTheAlignment) {
  TempFolder folder;
  const int columns = 300;
  const std::vector<std::string> rows = RandomAlignment(columns);
  std::string fasta;
  for (std::size_t i = 0; i < rows.size(); ++i)
    fasta += ">" + (i < 6 ? "s" + std::to_string(i) : "out") + "\n" + rows[i] + "\n";
  WriteFile(folder / "gene.fa", fasta);
  // Sequences s0 s1, s2 s3, s4 s5 as three unphased diploid samples; the outgroup haploid.
  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=chrA>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\td0\td1\td2\tout\n";
  const int offset = 1000;
  for (int c = 0; c < columns; ++c) {
    // The alleles are collected in row order, so REF is the first base seen, not the outgroup's.
    // For the column A A G A A A A this gives "AG": REF is A, ALT is G, and s2 is written as 1. At
    // most one row holds an N, so there is always a REF.
    std::string alleles;  // REF first, then ALTs
    for (const auto& row : rows) {
      const char base = row[static_cast<std::size_t>(c)];
      if (base != 'N' && alleles.find(base) == std::string::npos) alleles += base;
    }
    // A base becomes its index in the allele list, which is the VCF allele number. An N becomes
    // '.', so a sample can be half missing, as in "./0"; the whole position must then be dropped,
    // just as the alignment drops a column with an N.
    const auto gt = [&](std::size_t row) {
      const char base = rows[row][static_cast<std::size_t>(c)];
      return base == 'N' ? std::string(".") : std::to_string(alleles.find(base));
    };
    std::string alt;
    for (std::size_t i = 1; i < alleles.size(); ++i) alt += (alt.empty() ? "" : ",") + std::string(1, alleles[i]);
    // The alleles of d0 and d2 are written in reverse order and d2 is marked as phased. Neither
    // may change the sites, because the classes depend on which bases occur and not on which
    // sequence carries them.
    vcf += "chrA\t" + std::to_string(offset + c) + "\t.\t" + alleles.substr(0, 1) + "\t" + (alt.empty() ? "." : alt) +
           "\t50\tPASS\t.\tGT\t" + gt(1) + "/" + gt(0) + "\t" + gt(2) + "/" + gt(3) + "\t" + gt(5) + "|" + gt(4) +
           "\t" + gt(6) + "\n";
  }
  WriteIndexedVcf(folder / "gene.vcf.gz", vcf);
  AlignmentSelection selection;
  selection.outgroup = "out";
  // The alignment's own classification is the standard here: both ways must agree on positions,
  // classes and counts.
  const SiteClassification expected = ClassifySites(ReadFastaAlignment(folder / "gene.fa"), selection);
  // Column c lies at 1000 + c, so the 300 columns fill 1000 to 1299.
  const auto read = ReadGenes(folder / "gene.vcf.gz", {ParseRegionText("chrA:1000-1299")});
  ASSERT_EQ(read.size(), 1U);
  const SiteClassification& got = read[0].classification;
  std::string expectedSites, gotSites;
  for (const auto& site : expected.sites) expectedSites += std::to_string(site.position) + site.siteClass + " ";
  for (const auto& site : got.sites) gotSites += std::to_string(site.position) + site.siteClass + " ";
  EXPECT_EQ(gotSites, expectedSites);
  // This and the next check guard the test data: two nearly empty site lists would agree without
  // proving much.
  EXPECT_GT(expected.polymorphisms, 10);
  EXPECT_GT(expected.missingColumns, 5);
  EXPECT_EQ(got.completeColumns, expected.completeColumns);
  EXPECT_EQ(got.polymorphisms, expected.polymorphisms);
  EXPECT_EQ(got.multiBasePolymorphisms, expected.multiBasePolymorphisms);
  EXPECT_EQ(got.divergentPolymorphisms, expected.divergentPolymorphisms);
  EXPECT_EQ(read[0].Sequences(), 6);
  // Sites count complete columns from 1, so position 1 is matched to reference position 1000. The
  // equality holds as long as no dropped column comes before the first site, which depends on the
  // random alignment: another seed can break it.
  EXPECT_EQ(read[0].referencePositions.front(), offset - 1 + got.sites.front().position);
}

TEST(VcfSitesCommand, WritesTheSitesFileWithReferencePositions) {
  TempFolder folder;
  const auto host = test_support::TestHost(folder);
  WriteIndexedVcf(folder / "edges.vcf.gz", EdgeVcf());
  const auto result = test_support::Halvorn({"sites", "--vcf", folder / "edges.vcf.gz", "--outgroup", "out", "--region",
                                             "chr1:99-201", "--output", folder / "edge.sites.txt"},
                                            host);
  ASSERT_EQ(result.status, 0) << result.err;
  // The file holds the gene name, the number of sites and then a line for each site. The positions
  // count from the start of the region: 99 is 1, 200 is 102 and 201 is 103.
  EXPECT_EQ(ReadFile(folder / "edge.sites.txt"),
            "chr1:99-201\n4\n1 F chr1:99\n2 P chr1:100\n102 P chr1:200\n103 F chr1:201\n");
  EXPECT_NE(result.out.find("Region: chr1:99-201 (1-based, both included), 103 positions\n"), std::string::npos);
  EXPECT_NE(result.out.find("--sequences 6 --length 103 "), std::string::npos) << result.out;
  // The written file is read back with the reader for observed data, so a format that it rejects
  // or warns about fails here.
  std::istringstream sites(ReadFile(folder / "edge.sites.txt"));
  std::vector<std::string> warnings;
  const ObservedData data = ReadInputFile(sites, "edge.sites.txt", &warnings);
  EXPECT_TRUE(warnings.empty());

  // 98 and 201 in BED are positions 99 to 201, so the same four sites are expected under the name
  // edge.
  WriteFile(folder / "genes.bed", "chr1\t98\t201\tedge\n");
  const auto byName = test_support::Halvorn({"sites", "--vcf", folder / "edges.vcf.gz", "--outgroup", "out", "--genes",
                                             folder / "genes.bed", "--gene", "edge"},
                                            host);
  ASSERT_EQ(byName.status, 0) << byName.err;
  // Without --output the sites alone go to standard output, and the suggested next command goes to
  // standard error, so redirecting the output gives a usable sites file.
  EXPECT_EQ(byName.out, "edge\n4\n1 F chr1:99\n2 P chr1:100\n102 P chr1:200\n103 F chr1:201\n");
  EXPECT_NE(byName.err.find("halvorn run --input edge.sites.txt --sequences 6 --length 103"), std::string::npos);
}

TEST(VcfSitesCommand, RefusesMixedAndMissingInputs) {
  TempFolder folder;
  const auto host = test_support::TestHost(folder);
  WriteFile(folder / "edges.vcf", EdgeVcf());
  const std::string vcf = folder / "edges.vcf";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Neighbouring cases tell similar failures apart. Positions 96-98 have records, all invariant,
  // so the complaint is the lack of a polymorphism. Positions 300-400 lie past the last record at
  // 205, so all 400 - 300 + 1 = 101 positions are reported as not covered. Contig "1" is not
  // declared at all, while chr2 is declared but has no records.
  const std::vector<Case> cases = {
      {{"sites", "--outgroup", "out"}, "give the ALIGNMENT file, or --vcf FILE"},
      {{"sites", "x.fa", "--vcf", vcf, "--outgroup", "out", "--region", "chr1:1-9"}, "not both"},
      {{"sites", "x.fa", "--outgroup", "out", "--mask", "m.bed"}, "--mask needs --vcf FILE"},
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--ingroup", "a", "--region", "chr1:1-9"}, "--ingroup-samples"},
      {{"sites", "--vcf", vcf, "--outgroup", "out"}, "no gene given"},
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--region", "chr1:1-9", "--min-qual", "x"}, "--min-qual x"},
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--region", "chr1:96-98"}, "has no polymorphism"},
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--region", "1:96-98"}, "the VCF's contigs are chr1, chr2"},
      // A contig the header declares but no record lies on: said as it is, with where the records are.
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--region", "chr2:10-30"},
       "holds no record on chr2, although its header declares it; its records lie on chr1. Choose genes or a region "
       "there"},
      // A stretch without records: one message, that the VCF does not cover it.
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--region", "chr1:300-400"},
       "none of the 101 positions of chr1:300-400 has a record in the VCF"},
      {{"sites", "--vcf", folder / "edgs.vcf", "--outgroup", "out", "--region", "chr1:1-9"},
       "edgs.vcf does not exist; check its path"},
      {{"sites", "--vcf", vcf, "--outgroup", "out", "--genes", folder / "nosuch.bed", "--gene", "x"},
       "the gene file " + folder / "nosuch.bed" + " does not exist; check its path"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    const auto result = test_support::Halvorn(test.args, host);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    // A refused command must leave standard output empty, so that a redirected sites file never
    // holds half a result.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("has no polymorphism in 0 complete"), std::string::npos) << result.err;
  }
  // An all-sites VCF that stops inside the region: the unlisted positions are
  // not covered, and --variants-only (which would call them invariant) is not advised.
  const auto partly =
      test_support::Halvorn({"sites", "--vcf", vcf, "--outgroup", "out", "--region", "chr1:180-300"}, host);
  // Part of the region is covered, and it contains the sites at 200 and 201, so the command
  // succeeds and the gap is reported as a warning.
  EXPECT_EQ(partly.status, 0) << partly.err;
  // The region has 300 - 180 + 1 = 121 positions and the records reach from 180 to 205, which is
  // 26 of them; 121 - 26 = 95 are left without one.
  EXPECT_NE(partly.err.find("95 of the 121 positions of chr1:180-300 have no SNP record in the VCF and are dropped; "
                            "the VCF lists invariant positions elsewhere in the region, so it does not cover these"),
            std::string::npos)
      << partly.err;
  EXPECT_EQ(partly.err.find("--variants-only"), std::string::npos) << partly.err;
}

}  // namespace
}  // namespace halvorn
