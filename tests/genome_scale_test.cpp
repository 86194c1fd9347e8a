// Faults met on whole genomes: a bgzipped VCF cut at a block boundary, an
// index that no longer answers for its VCF, a gene without one complete
// position. Each fixture is a few records in a temporary folder.
#include <fcntl.h>
#include <htslib/bgzf.h>
#include <htslib/tbx.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "command_harness.h"
#include "common/errors.h"
#include "session_harness.h"
#include "variants/gene_regions.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// The ingroup samples are a, b and c; the fourth column, out, is the one the tests pass as the
// outgroup.
const std::string kHeader =
    "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=1000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\tout\n";

// Variable positions of chr1 from `first` to `last`, every fifth; a
// polymorphism or a fixed difference in turn.
std::string Records(long long first, long long last, const std::string& chromosome = "chr1") {
  std::string text;
  for (long long p = first; p <= last; p += 5) {
    // A multiple of ten has the ingroup all 1/1 against 0/0 in the outgroup, a fixed difference;
    // other positions vary within the ingroup. From 5 to 60 this makes twelve records, six of each
    // kind, starting with a polymorphism at 5.
    text += chromosome + "\t" + std::to_string(p) + "\t.\tA\tC\t50\tPASS\t.\tGT\t" +
            (p % 10 == 0 ? "1/1\t1/1\t1/1\t0/0\n" : "0/1\t0/0\t0/1\t0/0\n");
  }
  return text;
}

// Writes `parts` as BGZF, each part ending a block; returns the offset at
// which each part's blocks end.
std::vector<std::int64_t> WriteBgzf(const std::string& path, const std::vector<std::string>& parts) {
  BGZF* file = bgzf_open(path.c_str(), "w");
  std::vector<std::int64_t> ends;
  for (const std::string& part : parts) {
    // EXPECT is used rather than ASSERT because a fatal assertion returns without a value, which a
    // function with a result cannot do.
    EXPECT_EQ(bgzf_write(file, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    EXPECT_EQ(bgzf_flush(file), 0);
    // bgzf_tell gives a virtual offset: the low 16 bits are the place inside the uncompressed
    // block, the rest is the file offset of the block. Right after a flush the shifted value is
    // the byte at which the part ends.
    ends.push_back(bgzf_tell(file) >> 16);
  }
  // Closing adds the empty end-of-file block, so a file cut at one of the returned offsets lacks
  // it.
  EXPECT_EQ(bgzf_close(file), 0);
  return ends;
}

void SetModified(const std::string& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::vector<std::string> Scan(const TempFolder& folder, const std::string& vcf, bool variantsOnly = true) {
  std::vector<std::string> args = {
      "scan", folder / vcf, "--genes", folder / "genes.bed", "--outgroup", "out", "--seed", "5", "--replicates",
      "20",   "--quiet",    "--table", folder / "t.tsv"};
  // Goes in after "scan" and moves the rest up by one: the VCF path is then args[2] and the gene
  // file args[4], an index that a later test relies on when it swaps the gene file.
  args.insert(args.begin() + 1, "--vcf");
  args.insert(args.end(), {"--recombination", "0,4"});
  if (variantsOnly) args.emplace_back("--variants-only");
  return args;
}

TEST(GenomeScale, AVcfCutAtABlockBoundaryIsAFailureNamingTheFile) {
  TempFolder folder;
  const std::string vcf = folder / "calls.vcf.gz";
  const std::vector<std::int64_t> ends = WriteBgzf(vcf, {kHeader + Records(5, 60), Records(65, 200)});
  std::string bytes = ReadFile(vcf);
  // The cut keeps the header and the first records in complete blocks. They decompress without an
  // error, so the missing end-of-file block is the sign that records were lost.
  WriteFile(vcf, bytes.substr(0, static_cast<std::size_t>(ends[0])));
  WriteFile(folder / "genes.bed", "chr1\t0\t60\tone\nchr1\t100\t200\ttwo\n");
  const auto scan = Halvorn(Scan(folder, "calls.vcf.gz"), TestHost(folder));
  EXPECT_EQ(scan.status, 217) << scan.err;
  EXPECT_NE(scan.err.find(vcf + " ends without the BGZF end-of-file block"), std::string::npos) << scan.err;
  // The region lies wholly within the records that were kept, and the command must still fail
  // rather than answer from a file that is cut short.
  const auto sites =
      Halvorn({"sites", "--vcf", vcf, "--outgroup", "out", "--region", "chr1:1-60", "--output", folder / "one.sites"},
              TestHost(folder));
  EXPECT_EQ(sites.status, 217) << sites.err;
  EXPECT_NE(sites.err.find("truncated"), std::string::npos) << sites.err;
}

TEST(GenomeScale, AnIndexOlderThanItsVcfOrNotCoveringItIsRefused) {
  struct Case {
    const char* what;
    bool grow;      // the VCF gains records after the index is built
    bool indexOld;  // the index's time is set before the VCF's
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"current", false, false, nullptr},
      {"older", false, true, "is older than the VCF"},
      {"not covering", true, false, "does not cover the whole of the VCF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string vcf = folder / "calls.vcf.gz";
    WriteBgzf(vcf, {kHeader + Records(5, 60)});
    ASSERT_EQ(tbx_index_build(vcf.c_str(), 0, &tbx_conf_vcf), 0);
    // The VCF is written again with a second part after the index was built, so the index
    // describes the first part and knows nothing of the records from 65 on.
    if (c.grow) WriteBgzf(vcf, {kHeader + Records(5, 60), Records(65, 200)});
    SetModified(vcf, 1700000000);
    // Both times are set explicitly, because files written moments apart would not give a
    // dependable order. In the "not covering" case the index is the newer file, so its age reveals
    // nothing and its coverage has to be checked.
    SetModified(vcf + ".tbi", c.indexOld ? 1600000000 : 1800000000);
    WriteFile(folder / "genes.bed", "chr1\t0\t60\tone\nchr1\t100\t200\ttwo\n");
    const auto scan = Halvorn(Scan(folder, "calls.vcf.gz"), TestHost(folder));
    if (c.expected == nullptr) {
      EXPECT_EQ(scan.status, 0) << scan.err;
      continue;
    }
    EXPECT_EQ(scan.status, 2) << scan.err;
    EXPECT_NE(scan.err.find(c.expected), std::string::npos) << scan.err;
    // The refusal must also give the command that rebuilds the index, with the path of this VCF.
    EXPECT_NE(scan.err.find("tabix -f -p vcf " + vcf), std::string::npos) << scan.err;
  }
}

TEST(GenomeScale, AGeneWithoutACompletePositionHasItsOwnReason) {
  TempFolder folder;
  WriteFile(folder / "calls.vcf", kHeader + Records(5, 60));
  // The records end at 60, so the second gene, positions 401 to 460, has none. The scan still
  // succeeds and the gene gets a row with its reason.
  WriteFile(folder / "genes.bed", "chr1\t0\t60\tone\nchr1\t400\t460\tbare\n");
  const auto scan = Halvorn(Scan(folder, "calls.vcf", false), TestHost(folder));
  ASSERT_EQ(scan.status, 0) << scan.err;
  const std::string table = ReadFile(folder / "t.tsv");
  EXPECT_NE(table.find("bare\t"), std::string::npos);
  EXPECT_NE(table.find("no complete position in the region"), std::string::npos) << table;
  // A count of 0 ingroup sequences would be a misleading reason, as the samples are there and it
  // is the positions that are lacking.
  EXPECT_EQ(table.find("the ingroup has 0"), std::string::npos) << table;
}

TEST(GenomeScale, GenesAtAndBeyondTwoToThe31stAreRead) {
  TempFolder folder;
  const std::string header =
      "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=3000000000>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\tout\n";
  WriteFile(folder / "calls.vcf", header + Records(2147483590, 2147483645) + Records(2999999905, 2999999960));
  // BED starts count from 0, so this gene covers 2147483587 to 2147483647. Its end is 2^31 - 1,
  // the largest signed 32-bit value, while the gene below lies wholly beyond it.
  const std::string edge = "chr1\t2147483586\t2147483647\tedge\n";
  const std::string far = "chr1\t2999999900\t2999999960\tfar\n";
  struct Case {
    const char* file;
    std::string text;
  };
  // Both files describe the same two genes. GFF3 starts count from 1, so they are one higher than
  // in the BED text, and two CDS lines with the same Parent make up edge.
  const std::vector<Case> cases = {
      {"genes.bed", edge + far},
      {"genes.gff3",
       "##gff-version 3\nchr1\tx\tCDS\t2147483587\t2147483600\t.\t+\t0\tID=c1;Parent=edge\n"
       "chr1\tx\tCDS\t2147483610\t2147483647\t.\t+\t0\tID=c2;Parent=edge\n"
       "chr1\tx\tCDS\t2999999901\t2999999960\t.\t+\t0\tID=c3;Parent=far\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(folder / c.file, c.text);
    std::vector<std::string> args = Scan(folder, "calls.vcf");
    args[4] = folder / c.file;
    if (std::string(c.file) == "genes.gff3") args.insert(args.end(), {"--feature", "CDS"});
    // The second round meets the t.tsv written by the first and has to be allowed to replace it.
    args.emplace_back("--force");
    const auto scan = Halvorn(args, TestHost(folder));
    ASSERT_EQ(scan.status, 0) << scan.err;
    const std::string table = ReadFile(folder / "t.tsv");
    EXPECT_NE(table.find("calls.vcf:chr1:2999999901-2999999960"), std::string::npos) << table;
    EXPECT_EQ(table.find("skipped\tno "), std::string::npos) << table;
  }
  const auto sites = Halvorn({"sites", "--vcf", folder / "calls.vcf", "--outgroup", "out", "--region",
                              "chr1:2999999901-2999999960", "--variants-only", "--output", folder / "far.sites"},
                             TestHost(folder));
  ASSERT_EQ(sites.status, 0) << sites.err;
  EXPECT_NE(ReadFile(folder / "far.sites").find(" P chr1:2999999905\n"), std::string::npos);
  // The last record before this region is at 2147483645, so neither position has one. The message
  // must count 2 positions, which needs correct arithmetic right at the 32-bit limit.
  const auto top = Halvorn({"sites", "--vcf", folder / "calls.vcf", "--outgroup", "out", "--region",
                            "chr1:2147483646-2147483647", "--output", folder / "top.sites"},
                           TestHost(folder));
  EXPECT_EQ(top.status, 2) << top.err;
  EXPECT_NE(top.err.find("none of the 2 positions of chr1:2147483646-2147483647 has a record"), std::string::npos)
      << top.err;
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none ever does. An
// input opened before its type is checked would hang this test instead of failing it.
TEST(GenomeScale, AFifoGivenAsAnyInputIsRefusedWithoutWaiting) {
  TempFolder folder;
  WriteFile(folder / "calls.vcf", kHeader + Records(5, 60));
  WriteFile(folder / "genes.bed", "chr1\t0\t60\tone\n");
  const std::string fa = std::string(HALVORN_EXAMPLES_DIR) + "/scan/adh.fa";
  const std::string fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The list itself is a plain file; the FIFO is the alignment it names, so the check has to reach
  // the entries as well.
  WriteFile(folder / "list.txt", fifo + "\tpiped\n");
  const std::vector<std::string> vcfScan = {"scan",
                                            "--vcf",
                                            folder / "calls.vcf",
                                            "--genes",
                                            folder / "genes.bed",
                                            "--outgroup",
                                            "out",
                                            "--recombination",
                                            "0",
                                            "--replicates",
                                            "5",
                                            "--quiet",
                                            "--table",
                                            folder / "t.tsv"};
  // Returns a copy of the arguments in which the option reads from the FIFO. For --vcf and --genes
  // the value after the option is replaced. vcfScan has no --mask, so that option takes the place
  // of --quiet and the FIFO is inserted after it.
  const auto with = [&](std::vector<std::string> args, const std::string& option) {
    *std::find(args.begin(), args.end(), option == "--mask" ? "--quiet" : option) = option;
    const auto at = std::find(args.begin(), args.end(), option);
    if (option == "--mask") {
      args.insert(at + 1, fifo);
    } else {
      *(at + 1) = fifo;
    }
    return args;
  };
  const std::vector<std::vector<std::string>> cases = {
      with(vcfScan, "--vcf"),
      with(vcfScan, "--genes"),
      with(vcfScan, "--mask"),
      {"scan", fifo, "--outgroup", "sp2_out", "--recombination", "0", "--replicates", "5", "--quiet", "--table",
       folder / "t.tsv"},
      {"scan", "--alignment-list", fifo, "--outgroup", "sp2_out", "--recombination", "0", "--replicates", "5",
       "--quiet", "--table", folder / "t.tsv"},
      {"scan", "--alignment-list", folder / "list.txt", "--outgroup", "sp2_out", "--recombination", "0", "--replicates",
       "5", "--quiet", "--table", folder / "t.tsv"},
      {"sites", "--vcf", fifo, "--outgroup", "out", "--region", "chr1:1-60", "--output", folder / "s.sites"},
      {"sites", "--vcf", folder / "calls.vcf", "--outgroup", "out", "--genes", fifo, "--gene", "one", "--output",
       folder / "s.sites"},
      {"merge", fifo, "--table", folder / "m.tsv"},
  };
  for (const auto& args : cases) {
    // The joined command line is the trace label, since the cases have no names of their own.
    std::string shown;
    for (const std::string& word : args) shown += word + " ";
    SCOPED_TRACE(shown);
    const auto refused = Halvorn(args, TestHost(folder));
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("FIFO"), std::string::npos) << refused.err;
  }
  // The journal's name is the table's name with .journal added, and --resume is what makes the
  // scan look at it. mkfifo fails if the name exists, so this also shows that the refused scans
  // above left no journal behind.
  ASSERT_EQ(::mkfifo((folder / "t.tsv.journal").c_str(), 0600), 0);
  const auto resumed = Halvorn({"scan", fa, "--outgroup", "sp2_out", "--recombination", "0", "--replicates", "5",
                                "--quiet", "--table", folder / "t.tsv", "--resume"},
                               TestHost(folder));
  EXPECT_EQ(resumed.status, 2) << resumed.err;
  EXPECT_NE(resumed.err.find("FIFO"), std::string::npos) << resumed.err;
}

TEST(GenomeScale, ABed9WithNumericNamesIsReadAsBed) {
  TempFolder folder;
  // The names and scores are numbers and stand in columns four and five, where GFF has its start
  // and end. Lines like these can therefore be taken for GFF if those two columns alone are
  // tested.
  const std::string bed9 = "chr1\t0\t30\t1001\t0\t+\t0\t30\t0\nchr1\t40\t60\t1002\t0\t+\t40\t60\t0\n";
  EXPECT_EQ(DetectGeneFileFormat(bed9), GeneFileFormat::kBed);
  for (const char* name : {"genes.bed", "genes.BED", "genes.txt"}) {
    SCOPED_TRACE(name);
    WriteFile(folder / name, bed9);
    const std::vector<GeneRegion> genes = ReadGeneFile(folder / name, "gene");
    ASSERT_EQ(genes.size(), 2U);
    EXPECT_EQ(genes[0].name, "1001");
    // The BED start of 40 counts from 0 and is stored as 41, counted from 1.
    EXPECT_EQ(genes[1].start, 41);
  }
  // A GFF3 without its version line is told by its name.
  WriteFile(folder / "genes.gff", "chr1\t1\t2\tgene\t1\t30\t.\t+\t.\tID=g1\n");
  // The first three columns, chr1, 1 and 2, would pass as BED. Taken as GFF, which the .gff name
  // calls for, the start column holds the word "gene", so the line must be refused and not read as
  // a BED interval.
  EXPECT_THROW(ReadGeneFile(folder / "genes.gff", "gene"), RefusedInput);
  WriteFile(folder / "genes.gff3", "chr1\tsrc\tgene\t1\t30\t.\t+\t.\tID=g1\n");
  ASSERT_EQ(ReadGeneFile(folder / "genes.gff3", "gene").size(), 1U);
}

}  // namespace
}  // namespace halvorn
