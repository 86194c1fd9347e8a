// From an aligned FASTA file to a sites file: each classification rule on a
// small alignment, every refusal, the command's files and streams, and the
// written file as the input reader takes it.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/alignment_sites.h"
#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "cli/sites_command.h"
#include "common/errors.h"
#include "observed/input_reader.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// Follows an alignment through the stages that turn it into a sites file: ReadFastaAlignment
// parses plain or compressed text, ClassifySites sorts the columns into sites and counts,
// MakeAlignmentSites adds the limits an analysis needs and makes the file's text, and
// RunSitesCommand deals with paths and streams. Small tables hold the inputs with the expected
// sites or error fragment, and one loop per table runs them under a label. The last tests feed the
// text to ReadInputFile, which closes the circle between writer and reader. Files live in a
// TempFolder belonging to the test, and table cases overwrite the same path in turn.
enum class Compression { kNone, kGzip, kBgzip };

// The compression is chosen by the argument and not by the path, so a table case can put gzip data
// in case.fa and the reader has to recognise it without help from the name. The function returns
// void because the ASSERT macros contain a plain return; a failed one leaves this helper but does
// not stop the calling test.
void WriteCompressed(const std::string& path, const std::string& content, Compression compression) {
  switch (compression) {
    case Compression::kNone:
      WriteFile(path, content);
      return;
    case Compression::kGzip: {
      gzFile file = gzopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(gzwrite(file, content.data(), static_cast<unsigned>(content.size())), static_cast<int>(content.size()));
      // Buffered data is flushed on closing, so a write error may show up only here; the result
      // counts as much as that of gzwrite.
      ASSERT_EQ(gzclose(file), Z_OK);
      return;
    }
    case Compression::kBgzip: {
      BGZF* file = bgzf_open(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(bgzf_write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      // Closing also appends the empty block that marks the end of a bgzip file, which a later
      // test cuts off again.
      ASSERT_EQ(bgzf_close(file), 0);
      return;
    }
  }
}

// "3P 7F": each site's alignment column and class, in order; the positions
// must number the complete columns up to each site.
std::string SitesOf(const SiteClassification& classification) {
  std::string text;
  for (const ClassifiedSite& site : classification.sites) {
    // The separator goes in front of each entry except the first, so no sites give an empty
    // string. Column 2 of class P and column 3 of class F become "2P 3F".
    text += (text.empty() ? "" : " ") + std::to_string(site.column) + site.siteClass;
    // A position can equal its place in the region but not exceed it, since skipped columns only
    // lower it: in region 2-5, column 5 is at most position 4. EXPECT is used because ASSERT
    // cannot return from a function that yields a string.
    EXPECT_LE(site.position, site.column - classification.firstColumn + 1);
    EXPECT_LE(site.position, classification.completeColumns);
  }
  return text;
}

// The three ingroup sequences a, b, c and the outgroup o of most cases.
std::string Fasta(const std::string& a, const std::string& b, const std::string& c, const std::string& o) {
  return ">a\n" + a + "\n>b\n" + b + "\n>c\n" + c + "\n>o\n" + o + "\n";
}

// The cases fill this struct by position, so a field added in the middle would shift the numbers
// after it. Counts default to zero and are checked even when a case leaves them out, which makes
// an unexpected skipped column a failure.
struct RuleCase {
  const char* label;
  std::string fasta;
  AlignmentSelection selection;
  std::string sites;
  LongInt gaps = 0;
  LongInt missing = 0;
  LongInt other = 0;
  LongInt multiBase = 0;
  LongInt divergent = 0;
  Compression compression = Compression::kNone;
};

TEST(AlignmentSitesTest, EachRuleOnASmallAlignment) {
  const AlignmentSelection outgroupO{"o", "", ""};
  // Columns: 1 invariant, 2 polymorphism, 3 fixed difference, 4 invariant.
  const std::string plain = Fasta("AAGC", "ACGC", "AAGC", "AATC");
  // A column adds to one skip count at most. In the precedence case, column 1 holds -, N, A, A and
  // counts as a gap; column 2 holds N, R, A, A and counts as missing; column 3 holds R, A, A, A
  // and counts as other; column 4 is the fixed difference. In the gap case, column 2 has two gap
  // characters but counts once, and column 4 is skipped for the outgroup's dot, giving 2.
  const std::vector<RuleCase> cases = {
      {"invariant, polymorphism, fixed difference", plain, outgroupO, "2P 3F"},
      {"a polymorphism whatever the outgroup has", Fasta("AA", "CA", "AA", "GT"), outgroupO, "1P 2F", 0, 0, 0, 0, 1},
      {"outgroup base among the ingroup's: not divergent", Fasta("A", "C", "A", "C"), outgroupO, "1P"},
      {"three bases in the ingroup", Fasta("AAT", "CAT", "GAT", "AAA"), outgroupO, "1P 3F", 0, 0, 0, 1},
      {"three bases, outgroup none of them", Fasta("AT", "CT", "GT", "TA"), outgroupO, "1P 2F", 0, 0, 0, 1, 1},
      {"a gap in the ingroup or the outgroup skips the column", Fasta("A-CA", "C.CA", "ACCA", "ACG."), outgroupO,
       "1P 3F", 2},
      {"N, n and ? are missing data", Fasta("ANnA", "AAAC", "AAA?", "TTTT"), outgroupO, "1F", 0, 3},
      {"ambiguity codes and other characters", Fasta("RAAAA", "CyAAA", "AAXAA", "AAA*T"), outgroupO, "5F", 0, 0, 4},
      {"a gap counts before missing data, missing data before other characters", Fasta("-NRA", "NRAA", "AAAA", "AAAT"),
       outgroupO, "4F", 1, 1, 1},
      {"lower case bases are bases, of either case", Fasta("acgTa", "AcgtA", "aCGta", "tCgtA"), outgroupO, "1F"},
      {"lower case polymorphism", Fasta("ac", "gc", "ac", "at"), outgroupO, "1P 2F"},
      {"sequences wrapped over lines of any length", ">a\nAA\nGC\n>b\nA\nC\nG\nC\n>c\nAAGC\n>o\nAAT\nC\n", outgroupO,
       "2P 3F"},
      {"CR LF line ends", ">a\r\nAAGC\r\n>b\r\nAC\r\nGC\r\n>c\r\nAAGC\r\n>o\r\nAATC\r\n", outgroupO, "2P 3F"},
      {"blank lines, blanks in sequences, descriptions, no final line end",
       "\n\n>a first one\nAA GC\n\n>b\tsecond\nAC\tGC\n\n> c\nAAGC\n>o outgroup\nAATC", outgroupO, "2P 3F"},
      {"gzip", plain, outgroupO, "2P 3F", 0, 0, 0, 0, 0, Compression::kGzip},
      {"bgzip", plain, outgroupO, "2P 3F", 0, 0, 0, 0, 0, Compression::kBgzip},
      {"the outgroup may come first", ">o\nAATC\n>a\nAAGC\n>b\nACGC\n>c\nAAGC\n", outgroupO, "2P 3F"},
      {"--ingroup leaves out c: its A makes no polymorphism",
       Fasta("TGC", "TGC", "AGN", "AAC"),
       {"o", "a,b", ""},
       "1F 2F"},
      {"--ingroup order and blanks around names", Fasta("TGC", "TGC", "AGN", "AAC"), {"o", " b , a", ""}, "1F 2F"},
      {"a sequence left out does not skip columns", Fasta("AC", "AC", "--", "AA"), {"o", "a,b", ""}, "2F"},
      {"region keeps whole-alignment columns",
       Fasta("ACATGA", "CCATGC", "ACATGA", "AGATCA"),
       {"o", "", "2-5"},
       "2F 5F"},
      {"region bounds are included", Fasta("ACATGA", "CCATGC", "ACATGA", "AGATCA"), {"o", "", "1-6"}, "1P 2F 5F 6P"},
      {"region of one column", Fasta("ACATGA", "CCATGC", "ACATGA", "AGATCA"), {"o", "", "6-6"}, "6P"},
      {"region counts only its own skipped columns", Fasta("-CA-", "ACAA", "ACAA", "AGAA"), {"o", "", "2-3"}, "2F"},
  };
  TempFolder folder;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder / "case.fa";
    WriteCompressed(path, c.fasta, c.compression);
    // ClassifySites accepts a result with just one class, such as "1F"; the demand for both a
    // polymorphism and a fixed difference belongs to MakeAlignmentSites. That is why these tiny
    // alignments can be used here.
    const SiteClassification result = ClassifySites(ReadFastaAlignment(path), c.selection);
    EXPECT_EQ(SitesOf(result), c.sites);
    EXPECT_EQ(result.gapColumns, c.gaps);
    EXPECT_EQ(result.missingColumns, c.missing);
    EXPECT_EQ(result.otherColumns, c.other);
    EXPECT_EQ(result.multiBasePolymorphisms, c.multiBase);
    EXPECT_EQ(result.divergentPolymorphisms, c.divergent);
    // Both bounds are 1-based and included, hence the added 1: region 2-5 uses 4 columns. The next
    // check says that complete and skipped columns divide the region with no column lost or
    // counted twice.
    const LongInt used = result.lastColumn - result.firstColumn + 1;
    EXPECT_EQ(result.completeColumns + result.gapColumns + result.missingColumns + result.otherColumns, used);
    EXPECT_EQ(result.polymorphisms + result.fixedDifferences, static_cast<LongInt>(result.sites.size()));
  }
}

TEST(AlignmentSitesTest, NamesAreTheFirstWordAndKeepTheirOrder) {
  TempFolder folder;
  WriteFile(folder / "a.fa", ">seq1 description here\nAC\n>  seq2\nAG\n>seq3\r\nAT\r\n");
  const Alignment alignment = ReadFastaAlignment(folder / "a.fa");
  // Blanks between > and the name are dropped, the description after the name is cut, and the
  // carriage return of a CR LF line end stays out of both name and row. Names and rows share an
  // index, so their order has to match.
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"seq1", "seq2", "seq3"}));
  EXPECT_EQ(alignment.rows, (std::vector<std::string>{"AC", "AG", "AT"}));
  EXPECT_EQ(alignment.columns, 2);
}

// The source carries its own path, which lets a case point at a missing file or a folder while the
// loop still writes case.fa. The fragment is a part of the message, chosen to identify the reason
// for the refusal.
struct RefusalCase {
  const char* label;
  std::string fasta;  // written to case.fa unless the case names another path
  AlignmentSource source;
  std::string fragment;
};

// Names run from s1 to s followed by the count, and the rows are identical. This is enough for
// refusals that depend on names or on the number of sequences: 502 sequences with s1 as outgroup
// leave an ingroup of 501, one over the limit.
std::string ManySequences(int count, const std::string& row) {
  std::string fasta;
  for (int i = 1; i <= count; ++i) fasta += ">s" + std::to_string(i) + "\n" + row + "\n";
  return fasta;
}

// The ingroup a, b, c and the outgroup sample p, q, r.
std::string SampleFasta(const std::string& a, const std::string& b, const std::string& c, const std::string& p,
                        const std::string& q, const std::string& r) {
  // Fasta's text is cut at its last ">o", which removes the single outgroup record and keeps a, b
  // and c. Three records follow whose names share "_out", so one match text can select the whole
  // outgroup while no ingroup name contains it.
  return Fasta(a, b, c, p).substr(0, Fasta(a, b, c, p).rfind(">o")) + ">p_out\n" + p + "\n>q_out\n" + q + "\n>r_out\n" +
         r + "\n";
}

// Filled by position like RuleCase. The first count is for columns where the outgroup varies and
// the ingroup does not; such columns give no site, so they show up in this number alone.
struct SampleCase {
  const char* label;
  std::string fasta;
  std::string sites;
  LongInt outgroupPolymorphisms = 0;
  LongInt divergent = 0;
};

TEST(AlignmentSitesTest, TheWholeOutgroupSampleClassesEachColumn) {
  // Columns, each with the ingroup a, b, c then the outgroup p, q, r.
  const std::vector<SampleCase> cases = {
      {"outgroup uniform and different: a fixed difference", SampleFasta("A", "A", "A", "T", "T", "T"), "1F"},
      {"outgroup uniform and the same: invariant", SampleFasta("AC", "AC", "AC", "AT", "AT", "AT"), "2F"},
      {"outgroup polymorphic, the ingroup uniform: its own count, not a site",
       SampleFasta("AAC", "AAC", "AAC", "TAA", "TCA", "GAT"), "", 3},
      {"outgroup polymorphic, one of its bases the ingroup's: still left out",
       SampleFasta("AC", "AC", "AC", "AA", "TA", "AA"), "2F", 1},
      {"the ingroup polymorphic: a polymorphism whatever the outgroup has",
       SampleFasta("AG", "CG", "AG", "AT", "CT", "AT"), "1P 2F"},
      {"a polymorphism whose outgroup bases are none of the ingroup's", SampleFasta("AG", "CG", "AG", "GT", "TT", "GT"),
       "1P 2F", 0, 1},
      {"a gap in any outgroup sequence skips the column", SampleFasta("AG", "AG", "AG", "TC", "T-", "TC"), "1F"},
  };
  TempFolder folder;
  const std::string path = folder / "sample.fa";
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(path, c.fasta);
    // The lambda is called at once, so the selection can be built in two steps while the result
    // stays const. The single outgroup name is set to the first of the sample, as the check on
    // outgroupName below expects.
    const SiteClassification result = [&] {
      AlignmentSelection selection{"p_out", "", ""};
      selection.outgroupSample = {"p_out", "q_out", "r_out"};
      return ClassifySites(ReadFastaAlignment(path), selection);
    }();
    // In the third case the ingroup is A, A, C, while the outgroup has T, T, G in column 1, A, C,
    // A in column 2 and A, A, T in column 3. It varies in each of the three, so the sites are
    // empty and the count is 3, although column 3 has no base in common with the ingroup.
    EXPECT_EQ(SitesOf(result), c.sites);
    EXPECT_EQ(result.outgroupPolymorphisms, c.outgroupPolymorphisms);
    EXPECT_EQ(result.divergentPolymorphisms, c.divergent);
    EXPECT_EQ(result.outgroupName, "p_out");
    EXPECT_EQ(result.outgroupNames, (std::vector<std::string>{"p_out", "q_out", "r_out"}));
    // The ingroup was left empty in the selection, so it becomes the sequences outside the sample,
    // in file order.
    EXPECT_EQ(result.ingroupNames, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(result.polymorphisms + result.fixedDifferences, static_cast<LongInt>(result.sites.size()));
  }
}

TEST(AlignmentSitesTest, OutgroupAllTakesEveryMatchAndTheFirstMatchStaysTheDefault) {
  TempFolder folder;
  const std::string path = folder / "sample.fa";
  // Column 1: the outgroup sample polymorphic; column 2: a polymorphism;
  // column 3: fixed against the whole sample.
  WriteFile(path, SampleFasta("AAC", "ACC", "AAC", "TAG", "AAG", "AAG"));
  // The outgroup name stays empty because the match text below is to find it. The same source is
  // changed step by step through the test, so the order of these settings matters.
  AlignmentSource source{path, {}, ""};
  source.outgroupMatch = "_out";
  // The first match alone, as before: column 1 is a fixed difference.
  const AlignmentSites first = MakeAlignmentSites(source);
  // With p_out as the only outgroup, q_out and r_out fall into the ingroup. Column 1 is then A
  // five times against T, a fixed difference, but column 3 holds C, C, C, G, G and becomes a
  // polymorphism.
  EXPECT_EQ(SitesOf(first.classification), "1F 2P 3P");
  // The list of names is filled just for a whole sample; a single outgroup leaves it empty, and
  // the summary then has no line for the outgroup's own polymorphisms.
  EXPECT_TRUE(first.classification.outgroupNames.empty());
  EXPECT_EQ(first.classification.ingroupNames, (std::vector<std::string>{"a", "b", "c", "q_out", "r_out"}));
  EXPECT_EQ(SummaryText(path, first).find("Polymorphic in the outgroup only"), std::string::npos);

  source.outgroupAll = true;
  const AlignmentSites all = MakeAlignmentSites(source);
  // With three outgroup sequences, column 1 has T, A, A against a uniform A and is counted but not
  // classed. Column 3 has C against G throughout, so it changes from a polymorphism to a fixed
  // difference.
  EXPECT_EQ(SitesOf(all.classification), "2P 3F");
  EXPECT_EQ(all.classification.outgroupPolymorphisms, 1);
  EXPECT_EQ(all.classification.ingroupNames, (std::vector<std::string>{"a", "b", "c"}));
  const std::string summary = SummaryText(path, all);
  EXPECT_NE(summary.find("Outgroup: 3 sequences (p_out, q_out, r_out), the whole sample\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("Polymorphic in the outgroup only: 1 ("), std::string::npos) << summary;

  // An ingroup match never takes an outgroup sequence.
  source.ingroupMatch = "_";
  // The text "_" occurs in the three outgroup names and in none of a, b and c. Once the outgroup
  // sequences are excluded, nothing is left for the ingroup.
  EXPECT_THROW(MakeAlignmentSites(source), RefusedInput);  // no ingroup name besides the outgroup's
}

TEST(AlignmentSitesTest, RefusesAnOutgroupSampleItCannotUse) {
  TempFolder folder;
  const std::string path = folder / "sample.fa";
  WriteFile(path, SampleFasta("AAC", "ACC", "AAC", "TAG", "AAG", "AAG"));
  const Alignment alignment = ReadFastaAlignment(path);
  struct Case {
    const char* label;
    std::vector<std::string> sample;
    std::string ingroup;
    std::string fragment;
  };
  // The first entry of each sample also serves as the outgroup name, so the error has to come from
  // the rest of the selection. In the third case the sample itself is valid and the clash is with
  // the ingroup list.
  const std::vector<Case> cases = {
      {"a name not in the alignment", {"p_out", "x"}, "", "the outgroup sample names x, which is not in"},
      {"a name twice", {"p_out", "q_out", "p_out"}, "", "the outgroup sample names p_out twice"},
      {"an outgroup sequence in the ingroup", {"p_out", "q_out"}, "a,b,q_out", "--ingroup names q_out, the outgroup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AlignmentSelection selection{c.sample.front(), c.ingroup, ""};
    selection.outgroupSample = c.sample;
    try {
      ClassifySites(alignment, selection);
      // This records a failure without ending the test, so the remaining cases still run. An
      // exception of another type is not caught below and would end the test as a failure.
      ADD_FAILURE() << "accepted";
    } catch (const RefusedInput& error) {
      EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
    }
  }
}

TEST(AlignmentSitesTest, RefusesWhatItCannotUse) {
  TempFolder folder;
  const std::string path = folder / "case.fa";
  const std::string good = Fasta("AAGC", "ACGC", "AAGC", "AATC");
  // Captures the path by reference, so a source made here holds the name of the file that the loop
  // rewrites for each case; the gene name is left empty.
  const auto with = [&path](AlignmentSelection selection) { return AlignmentSource{path, std::move(selection), ""}; };
  const AlignmentSource o = with({"o", "", ""});
  // 2001 polymorphisms and a fixed difference.
  const std::string wide = Fasta(std::string(2001, 'A') + "C", std::string(2001, 'C') + "C",
                                 std::string(2001, 'A') + "C", std::string(2001, 'A') + "T");
  // Several cases sit just past a limit: 501 ingroup sequences where 500 are allowed, one sequence
  // where two are needed, and region 2-5 on four columns. For region 1-2, the alignment does have
  // a fixed difference, but in column 3, so the message must speak of the region. A gene name with
  // a line break is refused because the name is the first line of the sites file, and a second
  // line would stand where the number of sites belongs.
  const std::vector<RefusalCase> cases = {
      {"no such file", "", {folder / "missing.fa", {"o", "", ""}, ""}, "missing.fa cannot be opened: No such file"},
      {"a folder", "", {folder.Path(), {"o", "", ""}, ""}, "is a folder"},
      {"an empty file", "", o, "holds no sequences"},
      {"blank lines only", "\n \r\n", o, "holds no sequences"},
      {"not FASTA", "name\tvalue\n", o, "is not a FASTA file: it begins with 'n' where a FASTA file begins with '>'"},
      {"binary data", std::string("\x01\x02", 2), o, "it begins with the byte 1"},
      {"FASTQ", "@r1\nACGT\n+\nIIII\n", o, "it begins with '@'"},
      {"a FASTQ quality line", ">a\nACGT\n+\nIIII\n>b\nACGT\n", o, "begins with '+', as in FASTQ"},
      {"a FASTQ header after a sequence", ">a\nACGT\n@b\nACGT\n", o, "after sequence \"a\" begins with '@'"},
      {"different lengths", Fasta("AAGC", "ACGC", "AAG", "AATC"), o,
       "sequence c has 3 columns where a and the sequences before it have 4"},
      {"an empty first sequence", ">a\n>b\nAC\n", o, "empty first sequence (a)"},
      {"a name used twice", ">a\nAC\n>b\nAC\n>a\nAC\n", o, "two sequences named a (sequences 1 and 3)"},
      {"a sequence without a name", ">a\nAC\n>\nAC\n", o, "a sequence without a name (sequence 2)"},
      {"no outgroup", good, with({"", "", ""}), "no outgroup given; name the outgroup sequence with --outgroup NAME"},
      {"an outgroup not in the file", good, with({"x", "", ""}),
       "--outgroup names x, which is not in the alignment; its 4 sequences are a, b, c, o"},
      {"many names listed shortly", ManySequences(30, "AC"), with({"x", "", ""}),
       "of its 30 sequences, the closest to x are s1, s2, s3, s4, s5, and the last 3 are s28, s29, s30"},
      {"an ingroup name not in the file", good, with({"o", "a,z", ""}), "--ingroup names z, which is not in"},
      {"the outgroup in the ingroup", good, with({"o", "a,o", ""}), "--ingroup names o, the outgroup"},
      {"an ingroup name twice", good, with({"o", "a,b,a", ""}), "--ingroup names a twice"},
      {"an empty ingroup name", good, with({"o", "a,,b", ""}), "--ingroup a,,b holds an empty name"},
      {"one ingroup sequence", good, with({"o", "a", ""}), "the ingroup has 1 sequence; at least 2 are needed"},
      {"no ingroup", ">a\nAC\n", with({"a", "", ""}), "the ingroup has 0 sequences"},
      {"501 ingroup sequences", ManySequences(502, "AC"), with({"s1", "", ""}),
       "the ingroup has 501 sequences; at most 500 can be analysed"},
      {"a region that is not START-END", good, with({"o", "", "2"}), "--region 2 is not START-END"},
      {"a region with words", good, with({"o", "", "a-b"}), "--region a-b is not START-END"},
      {"a negative region start", good, with({"o", "", "-1-3"}), "--region -1-3 is not START-END"},
      {"a region from column 0", good, with({"o", "", "0-3"}), "--region 0-3 starts at column 0"},
      {"a region ending before it starts", good, with({"o", "", "3-2"}), "--region 3-2 ends before it starts"},
      {"a region beyond the alignment", good, with({"o", "", "2-5"}),
       "--region 2-5 ends beyond the alignment, which has 4 columns"},
      {"a region too large for a number", good, with({"o", "", "1-99999999999"}), "ends beyond the alignment"},
      {"no polymorphism", Fasta("AAG", "AAG", "AAG", "ATG"), o,
       "the alignment has no polymorphism in 3 complete columns; the analysis needs at least one polymorphism and one "
       "fixed difference"},
      {"no fixed difference", Fasta("AAG", "ACG", "AAG", "AAG"), o, "has no fixed difference"},
      {"no fixed difference in the region", Fasta("AAG", "ACG", "AAG", "AAT"), with({"o", "", "1-2"}),
       "columns 1-2 have no fixed difference in 2 complete columns"},
      {"more than 2000 variable sites", wide, o,
       "has 2002 variable sites; a sites file holds at most 2000; choose fewer "
       "columns with --region START-END"},
      {"a gene name of two lines", good, {path, {"o", "", ""}, "adh\nx"}, "--name holds a line break"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The file is written even when the case names another path; an empty text then does no harm,
    // because that case does not read it.
    WriteFile(path, c.fasta);
    try {
      // The whole chain is called, not the reader alone, so a case may be refused while opening,
      // parsing, selecting, classifying or checking the limits.
      MakeAlignmentSites(c.source);
      ADD_FAILURE() << "accepted";
    } catch (const RefusedInput& error) {
      EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
    }
  }
}

TEST(AlignmentSitesTest, RefusesDamagedCompressedFiles) {
  TempFolder folder;
  std::string fasta;
  // Forty rows of 5000 bases make about 200,000 bytes, more than one bgzip block can hold (64
  // KiB), so the bgzip version consists of several blocks. Rows repeat a single base and compress
  // well, but the cut is made at half the compressed size, not of the text.
  for (int i = 0; i < 40; ++i) fasta += ">s" + std::to_string(i) + "\n" + std::string(5000, "ACGT"[i % 4]) + "\n";
  for (const Compression compression : {Compression::kGzip, Compression::kBgzip}) {
    const std::string path = folder / "cut.fa.gz";
    WriteCompressed(path, fasta, compression);
    const std::string whole = ReadFile(path);
    // The path is written again with the first half of its own bytes, so the start is still valid
    // compressed data and the damage appears only while reading on.
    WriteFile(path, whole.substr(0, whole.size() / 2));
    try {
      ReadFastaAlignment(path);
      ADD_FAILURE() << "accepted a cut compressed file";
    } catch (const RefusedInput& error) {
      EXPECT_NE(std::string(error.what()).find("cut short"), std::string::npos) << error.what();
    }
  }
}

TEST(AlignmentSitesTest, RefusesBgzipDataWithoutItsEndOfFileBlock) {
  TempFolder folder;
  const std::string path = folder / "cut.fa.gz";
  WriteCompressed(path, Fasta("AAGC", "ACGC", "AAGC", "AATC"), Compression::kBgzip);
  const std::string whole = ReadFile(path);
  // What remains is a complete gzip stream that decompresses to the whole alignment. The absent
  // marker is the one sign that blocks could have been lost, so the reader must look for it and
  // not rely on a decompression error.
  WriteFile(path, whole.substr(0, whole.size() - 28));  // the end-of-file block is the last 28 bytes
  try {
    ReadFastaAlignment(path);
    ADD_FAILURE() << "accepted bgzip data cut at a block boundary";
  } catch (const RefusedInput& error) {
    EXPECT_NE(std::string(error.what()).find("lacks the end-of-file block"), std::string::npos) << error.what();
  }
}

TEST(AlignmentSitesTest, DefaultNamesComeFromTheFileName) {
  // The folder goes first, then a compression ending, then one more ending: /x/y/z.aln.bgzf
  // becomes z, but my.gene.fa keeps its inner dot. Endings match in either case while the name
  // keeps its own, and a name that is nothing but an ending, such as .fa, is left as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"adh.fa.gz", "adh"}, {"data/adh.fasta", "adh"}, {"ADH.FA.BGZ", "ADH"}, {"my.gene.fa", "my.gene"},
      {"adh", "adh"},       {"adh.gz", "adh"},         {".fa", ".fa"},        {"/x/y/z.aln.bgzf", "z"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(DefaultGeneName(path), name) << path;
  // The folder of the alignment is dropped, so the default sites file belongs to the current
  // folder and not beside the input.
  EXPECT_EQ(DefaultSitesPath("data/adh.fa.gz"), "adh.sites.txt");
}

TEST(AlignmentSitesTest, RunCommandGivesTheIngroupSizeAndCompleteColumns) {
  SiteClassification classification;
  // Just two fields are filled in, since the command text needs the number of ingroup names and
  // the complete columns; the names themselves do not appear in it.
  classification.ingroupNames.assign(12, "s");
  classification.completeColumns = 2380;
  EXPECT_EQ(RunCommandText("adh.sites.txt", classification),
            "halvorn run --input adh.sites.txt --sequences 12 --length 2380 --recombination 0,10 --null-model "
            "coalescent --replicates 1000 "
            "--output adh.report.txt\n");
  // A path with a blank is put in single quotes for the shell, and a quote inside it becomes '\'':
  // close, escaped quote, open again. The report name replaces .sites.txt in the case above, but
  // here there is no .sites part, so .txt alone is replaced.
  EXPECT_EQ(RunCommandText("my data/adh's.txt", classification),
            "halvorn run --input 'my data/adh'\\''s.txt' --sequences 12 --length 2380 --recombination 0,10 "
            "--null-model coalescent "
            "--replicates 1000 --output 'my data/adh'\\''s.report.txt'\n");
  // One more than the upper limit, which is the smallest length that must bring the note.
  classification.completeColumns = 50001;
  EXPECT_NE(RunCommandText("a.sites.txt", classification).find("Note: halvorn run takes a --length from 10 to 50000"),
            std::string::npos);
}

// The command's files and streams.
class SitesCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Columns: 1 P (three bases, outgroup none of them), 2 F, 3 gap, 4 N, 5 R, 6 P, 7 invariant.
    WriteFile(alignment_, Fasta("AA-NRCA", "CAAAAAA", "GAAAAAA", "TTAAAAA"));
    // The gene name is empty, so the command takes adh from the file name. Of the seven columns,
    // 1, 2, 6 and 7 are complete, which puts column 6 at position 3.
    options_.source = {alignment_, {"o", "", ""}, ""};
  }

  // Clears both streams first, so a test that runs the command several times sees the output of
  // the latest run alone. The options are not reset: what one step sets, such as force, holds for
  // the next.
  int Run() {
    out_.str("");
    err_.str("");
    return RunSitesCommand(options_, out_, err_);
  }

  // Directory order is unspecified, so the names are sorted before a comparison. Listing the whole
  // folder also catches a temporary file left behind under a name the test does not know.
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above alignment_, whose initialiser uses it; members are initialised in the order of
  // declaration.
  TempFolder folder_;
  std::string alignment_ = folder_ / "adh.fa";
  SitesOptions options_;
  std::ostringstream out_;
  std::ostringstream err_;
  const std::string sites_ = "adh\n3\n1 P column 1\n2 F column 2\n3 P column 6\n";
};

TEST_F(SitesCommandTest, WritesTheFileAndSummarisesOnOut) {
  options_.outputPath = folder_ / "adh.sites.txt";
  ASSERT_EQ(Run(), 0) << err_.str();
  EXPECT_EQ(ReadFile(options_.outputPath), sites_);
  EXPECT_EQ(err_.str(), "");
  // The text is compared whole, so a change of wording anywhere in the summary has to be made here
  // too. Column 1 accounts for both remarks on polymorphisms: it has A, C and G in the ingroup and
  // T in the outgroup. Four complete columns are below the minimum of 10, which brings the closing
  // note.
  EXPECT_EQ(out_.str(),
            "Alignment: " + alignment_ +
                ", 7 columns\n"
                "Gene name: adh\n"
                "Ingroup: 3 sequences (a, b, c)\n"
                "Outgroup: 1 sequence (o)\n"
                "Columns used: 1-7 (7 columns)\n"
                "Complete columns: 4 (site positions count these, 1 to 4; each site line also names its alignment "
                "column)\n"
                "Skipped columns: 3 (1 with a gap, 1 with missing data, 1 with another character)\n"
                "Polymorphisms: 2 (1 with three or more bases in the ingroup, 1 where the outgroup base "
                "is none of the ingroup bases)\n"
                "Fixed differences: 1\n"
                "Variable sites: 3\n"
                "Sites file: " +
                options_.outputPath +
                "\n"
                "Analyse it with:\n"
                "halvorn run --input " +
                options_.outputPath +
                " --sequences 3 --length 4 --recombination 0,10 --null-model coalescent --replicates 1000 " +
                "--output " + (folder_ / "adh.report.txt") +
                "\nNote: halvorn run takes a --length from 10 to 50000; these 4 complete columns are too few\n");
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"adh.fa", "adh.sites.txt"}));
}

TEST_F(SitesCommandTest, WithoutAnOutputPathTheFileGoesToOutAndTheSummaryToErr) {
  options_.source.geneName = "Adh region";
  ASSERT_EQ(Run(), 0) << err_.str();
  EXPECT_EQ(out_.str(), "Adh region\n3\n1 P column 1\n2 F column 2\n3 P column 6\n");
  EXPECT_NE(err_.str().find("Gene name: Adh region\n"), std::string::npos);
  // The suggested file name still comes from adh.fa, although the gene name was set to something
  // else; the two are independent.
  EXPECT_NE(err_.str().find("halvorn run --input adh.sites.txt --sequences 3 --length 4"), std::string::npos);
}

TEST_F(SitesCommandTest, AnExistingFileIsReplacedOnlyWithForce) {
  options_.outputPath = folder_ / "adh.sites.txt";
  WriteFile(options_.outputPath, "old");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(err_.str(), "halvorn sites: --output got '" + options_.outputPath +
                            "'; it takes a file that does not exist yet, or --force to replace it\n"
                            "Run 'halvorn sites --help' for every option.\n");
  EXPECT_EQ(out_.str(), "");
  // The old content must survive the refusal, which shows that the target was not opened for
  // writing before the check.
  EXPECT_EQ(ReadFile(options_.outputPath), "old");
  options_.force = true;
  ASSERT_EQ(Run(), 0) << err_.str();
  EXPECT_EQ(ReadFile(options_.outputPath), sites_);
  // After a replacement no temporary file may remain beside the new one.
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"adh.fa", "adh.sites.txt"}));
}

TEST_F(SitesCommandTest, RefusalsLeaveNoFile) {
  options_.outputPath = folder_ / "adh.sites.txt";
  options_.source.selection.outgroup = "x";
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(err_.str().rfind("halvorn sites: --outgroup names x, which is not in the alignment", 0), 0u) << err_.str();
  EXPECT_EQ(out_.str(), "");

  // The valid outgroup is put back so that the next refusal can come from the output path alone.
  options_.source.selection.outgroup = "o";
  options_.outputPath = folder_ / "no-such-folder/adh.sites.txt";
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(err_.str(), "halvorn sites: --output got '" + options_.outputPath +
                            "'; it takes a file in a folder that exists (" + (folder_ / "no-such-folder") +
                            ": No such file or directory)\nRun 'halvorn sites --help' for every option.\n");

  options_.outputPath = alignment_;
  // With force on, the rule about existing files no longer applies, so the refusal shows that the
  // alignment is protected in its own right. The setting stays on for the folder case below.
  options_.force = true;
  EXPECT_EQ(Run(), 2);
  EXPECT_NE(err_.str().find("is the alignment file itself"), std::string::npos) << err_.str();

  options_.outputPath = folder_.Path();
  EXPECT_EQ(Run(), 2);
  EXPECT_NE(err_.str().find("is a folder"), std::string::npos) << err_.str();
  // Checked once after the four runs, since none of them may add a file; the alignment has to be
  // the one entry left.
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"adh.fa"}));
}

// The file is renamed over its target, which must not turn a device or a
// pipe into a plain file, even with --force.
TEST_F(SitesCommandTest, AnOutputThatIsNotARegularFileIsNeverReplaced) {
  options_.outputPath = folder_ / "pipe";
  // Nothing reads from this pipe, so a command that opened it for writing in the usual blocking
  // way would wait forever; the test relies on the refusal coming first.
  ASSERT_EQ(::mkfifo(options_.outputPath.c_str(), 0600), 0);
  options_.force = true;
  EXPECT_EQ(Run(), 2);
  EXPECT_NE(err_.str().find("is not a regular file"), std::string::npos) << err_.str();
  struct stat info {};
  ASSERT_EQ(::stat(options_.outputPath.c_str(), &info), 0);
  // The status and message alone would not show whether the pipe had been replaced, so its type is
  // looked up again afterwards.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"adh.fa", "pipe"}));
}

TEST_F(SitesCommandTest, TheWrittenFileReadsBackAsTheClassifiedSites) {
  options_.outputPath = folder_ / "adh.sites.txt";
  ASSERT_EQ(Run(), 0) << err_.str();
  std::ifstream file(options_.outputPath, std::ios::binary);
  const ObservedData data = ReadInputFile(file, options_.outputPath);
  EXPECT_EQ(data.GeneName, "adh");
  EXPECT_EQ(data.NumVarSites, 3);
  EXPECT_EQ(data.NumPoly, 2);
  EXPECT_EQ(data.NumFixed, 1);
  // The reader's vectors start at index 1, with a zero or a null character in slot 0, so three
  // sites give four entries. The numbers are positions: the site in column 6 is read back as 3.
  EXPECT_EQ(data.MySiteNumber, (std::vector<LongInt>{0, 1, 2, 3}));
  EXPECT_EQ(data.MyRealPoly, (std::vector<char>{'\0', 'P', 'F', 'P'}));
}

TEST(AlignmentSitesTest, TheBundledExampleGivesBothClasses) {
  const std::string path = std::string(HALVORN_EXAMPLES_DIR) + "/example_alignment.fa";
  const AlignmentSites sites = MakeAlignmentSites({path, {"outgroup", "", ""}, ""});
  const SiteClassification& c = sites.classification;
  EXPECT_EQ(sites.geneName, "example_alignment");
  EXPECT_EQ(c.ingroupNames.size(), 12u);
  // Lower bounds rather than exact counts let the example change without breaking this test, as
  // long as it still shows both classes, gaps and missing data.
  EXPECT_GE(c.polymorphisms, 10);
  EXPECT_GE(c.fixedDifferences, 10);
  EXPECT_GT(c.gapColumns, 0);
  EXPECT_GT(c.missingColumns, 0);
  // The example has to fit the lengths a run takes, or the command suggested for it could not be
  // used.
  EXPECT_GE(c.completeColumns, kMinRunLength);
  EXPECT_LE(c.completeColumns, kMaxRunLength);
  std::istringstream in(sites.sitesText);
  const ObservedData data = ReadInputFile(in, "example_alignment");
  EXPECT_EQ(data.NumPoly, c.polymorphisms);
  EXPECT_EQ(data.NumFixed, c.fixedDifferences);
  for (std::size_t i = 0; i < c.sites.size(); ++i) {
    // The classified sites count from 0 and the reader's vectors from 1, hence the shift. Position
    // is compared, not column, because that is what the reader stores.
    EXPECT_EQ(data.MySiteNumber[i + 1], c.sites[i].position);
    EXPECT_EQ(data.MyRealPoly[i + 1], c.sites[i].siteClass);
  }
}

// The scan and `run --alignment` take the classified sites as a value; it
// must be exactly what the sites file they stand for reads back as.
TEST(AlignmentSitesTest, TheSitesAsAValueAreWhatTheirFileReadsBackAs) {
  const std::string path = std::string(HALVORN_EXAMPLES_DIR) + "/example_alignment.fa";
  const AlignmentSites sites = MakeAlignmentSites({path, {"outgroup", "", ""}, ""});
  // The second name is 300 characters long, so the two ways must also agree on what becomes of a
  // very long gene name, whatever that is.
  for (const std::string& name : {sites.geneName, std::string(300, 'g')}) {
    // Shortened so that a failure message does not repeat the long name in full.
    SCOPED_TRACE(name.substr(0, 20));
    std::istringstream text(SitesFileText(name, sites.classification.sites));
    const ObservedData read = ReadInputFile(text, path);
    // Built from the same name and sites as the text above but without passing through it. The
    // comparisons cover the name, the three counts and both vectors, including their unused first
    // slot.
    const ObservedData value = ObservedSites(name, sites.classification.sites);
    EXPECT_EQ(value.GeneName, read.GeneName);
    EXPECT_EQ(value.NumVarSites, read.NumVarSites);
    EXPECT_EQ(value.NumPoly, read.NumPoly);
    EXPECT_EQ(value.NumFixed, read.NumFixed);
    EXPECT_EQ(value.MySiteNumber, read.MySiteNumber);
    EXPECT_EQ(value.MyRealPoly, read.MyRealPoly);
  }
}

}  // namespace
}  // namespace halvorn
