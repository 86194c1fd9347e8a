// `halvorn sites`, `halvorn run --alignment` and the figure options of
// `halvorn run`, through HalvornMain in-process: the alignment's report is
// the one its sites file gives, refusals are usage errors that leave no
// file, and asked-for figures are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::FilesIn;
using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// Six ingroup sequences and an outgroup: columns 2 and 7 are polymorphic,
// 4, 8 and 9 are fixed differences, 3 has a gap and 6 an N.
constexpr const char* kAlignment =
    ">out\nACGTACGTACGT\n"
    ">a\nAAGAANGAGCGT\n"
    ">b\nAC-AACGAGCGT\n"
    ">c\nACGAACGAGCGT\n"
    ">d\nAAGAACCAGCGT\n"
    ">e\nACGAACGAGCGT\n"
    ">f\nACGAACCAGCGT\n";

// Checks the command line from end to end: an alignment is written to a temporary folder,
// `Halvorn` runs one command in the test's own process, and the exit status, the two streams and
// the files left behind are compared with what the columns of `kAlignment` imply. Run builds the
// argument list that the `run` cases share, so that two calls differ in just their source, report
// name and extra options. GoogleTest makes a new fixture object for each test, so gene.fa starts
// out fresh and no output passes from one test to the next.
class AlignmentCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(folder_ / "gene.fa", kAlignment); }

  // The order is the subcommand, the source options, the shared settings, then `more`. The seed
  // and the replicate count are fixed because two reports are compared as whole strings, and other
  // random numbers could change them.
  std::vector<std::string> Run(std::vector<std::string> source, const std::string& report,
                               std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), source.begin(), source.end());
    // The literals are wrapped in std::string because a loop over a braced list needs one element
    // type; next to the joined path, bare literals would not compile.
    for (const std::string& a :
         {std::string("--output"), folder_ / report, std::string("--recombination"), std::string("0,5"),
          std::string("--replicates"), std::string("100"), std::string("--seed"), std::string("99")}) {
      args.push_back(a);
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  TempFolder folder_;
};

TEST_F(AlignmentCommandTest, SitesWritesTheFileAndRunOnTheAlignmentGivesItsReport) {
  const auto sites = Halvorn({"sites", folder_ / "gene.fa", "--outgroup", "out", "--output", folder_ / "gene.sites"},
                             TestHost(folder_));
  ASSERT_EQ(sites.status, 0) << sites.err;
  // Columns 3 and 6 drop out, which leaves ten of twelve. The leading number counts those ten,
  // while the last one is the alignment's own: column 4 is position 3, column 7 is position 5 and
  // column 9 is position 7.
  EXPECT_EQ(ReadFile(folder_ / "gene.sites"),
            "gene\n5\n2 P column 2\n3 F column 4\n5 P column 7\n6 F column 8\n7 F column 9\n");
  EXPECT_NE(sites.out.find("--sequences 6 --length 10"), std::string::npos) << sites.out;

  // This run gets neither --sequences nor --length, so it has to find 6 and 10 from the alignment
  // for the two reports to agree.
  const auto fromAlignment = Halvorn(
      Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "a.txt", {"--graph", "3"}), TestHost(folder_));
  ASSERT_EQ(fromAlignment.status, 0) << fromAlignment.err;
  const auto fromSites =
      Halvorn(Run({"--input", folder_ / "gene.sites", "--sequences", "6", "--length", "10"}, "b.txt", {"--graph", "3"}),
              TestHost(folder_));
  ASSERT_EQ(fromSites.status, 0) << fromSites.err;
  EXPECT_EQ(ReadFile(folder_ / "a.txt"), ReadFile(folder_ / "b.txt"));
  // Two empty files would compare equal as well, so the content is checked separately.
  EXPECT_FALSE(ReadFile(folder_ / "a.txt").empty());
}

TEST_F(AlignmentCommandTest, SitesToStandardOutputPutsTheSummaryOnStandardError) {
  const auto sites = Halvorn({"sites", folder_ / "gene.fa", "--outgroup", "out", "--region", "1-5"}, TestHost(folder_));
  ASSERT_EQ(sites.status, 0) << sites.err;
  // Region 1-5 loses column 3 to its gap and keeps 1, 2, 4 and 5, hence four complete columns and
  // column 4 at position 3. The stream is compared whole, because a summary line mixed into it
  // would spoil the sites file for whoever redirects it.
  EXPECT_EQ(sites.out, "gene\n2\n2 P column 2\n3 F column 4\n");
  EXPECT_NE(sites.err.find("Complete columns: 4"), std::string::npos) << sites.err;
}

TEST_F(AlignmentCommandTest, RefusalsAreUsageErrorsThatLeaveNoFile) {
  struct Case {
    std::vector<std::string> args;
    std::string fragment;
  };
  // The fragment ties a refusal to its cause; the exit status alone would be the same for a
  // different mistake. In the --region 1-7 case, columns 3 and 6 are skipped, which leaves 1, 2,
  // 4, 5 and 7.
  const std::vector<Case> cases = {
      {{"sites", folder_ / "gene.fa", "--outgroup", "nobody"}, "nobody"},
      {{"sites", folder_ / "gene.fa"}, "--outgroup"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "zz"}, "r.txt"), "zz"},
      {Run({"--alignment", folder_ / "gene.fa"}, "r.txt"), "--outgroup"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out", "--input", folder_ / "gene.fa"}, "r.txt"),
       "exclude each other"},
      {Run({"--input", folder_ / "gene.fa", "--sequences", "6", "--length", "10", "--outgroup", "out"}, "r.txt"),
       "needs --alignment"},
      // The alignment's ten complete columns are enough; five are not a length a run takes.
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out", "--region", "1-7"}, "r.txt"), "--length"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "r.txt", {"--figure", folder_ / "f.gif"}),
       ".gif"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "r.txt",
           {"--graph", "3", "--figure", folder_ / "missing/f.svg"}),
       "missing"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "r.txt", {"--figure", folder_ / "f.svg"}),
       "--graph"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "r.txt", {"--null-figure", folder_ / "gene.fa"}),
       "--null-figure"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out", "--outgroup-all"}, "r.txt",
           {"--null-model", "coalescent"}),
       "--outgroup-all takes every sequence whose name contains --outgroup-match TEXT"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup-match", "out", "--outgroup-all"}, "r.txt"),
       "--outgroup-all takes the coalescent null model"},
      {Run({"--alignment", folder_ / "gene.fa", "--outgroup-match", "out", "--outgroup-all"}, "r.txt",
           {"--null-model", "classic"}),
       "--outgroup-all takes the coalescent null model"},
      {Run({"--input", folder_ / "gene.fa", "--sequences", "6", "--length", "10", "--outgroup-all"}, "r.txt",
           {"--null-model", "coalescent"}),
       "--outgroup-all reads an alignment; it needs --alignment PATH"},
  };
  for (const Case& c : cases) {
    const auto result = Halvorn(c.args, TestHost(folder_));
    EXPECT_EQ(result.status, 2) << c.fragment << "\n" << result.err;
    EXPECT_NE(result.err.find(c.fragment), std::string::npos) << result.err;
    // The cases share one folder, so a report or figure left by one of them would also fail those
    // that follow.
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"gene.fa"}) << c.fragment;
  }
}

TEST_F(AlignmentCommandTest, OutgroupAllRunsOnTheWholeOutgroupSample) {
  // A second outgroup sequence with the ingroup's A in column 4: the
  // outgroup species is polymorphic there, so that fixed difference of out
  // alone is left out.
  WriteFile(folder_ / "gene.fa", std::string(kAlignment) + ">out2\nACGAACGTACGT\n");
  const auto all = Halvorn(Run({"--alignment", folder_ / "gene.fa", "--outgroup-match", "out", "--outgroup-all"},
                               "all.txt", {"--null-model", "coalescent", "--json", folder_ / "all.json"}),
                           TestHost(folder_));
  ASSERT_EQ(all.status, 0) << all.err;
  const std::string report = ReadFile(folder_ / "all.txt");
  EXPECT_NE(report.find("Outgroup sample: 2 sequences (out and 1 more); 1 complete columns polymorphic in the "
                        "outgroup only left out; the null model simulates 2 outgroup lineages.\n"),
            std::string::npos)
      << report;
  // Column 8 (T and T against A) and column 9 (A and A against G) remain fixed differences. Column
  // 4 has T and A in the outgroup, so it is not counted and the total is 2.
  EXPECT_NE(all.out.find("Number of fixed differences:    2"), std::string::npos) << all.out;
  const std::string json = ReadFile(folder_ / "all.json");
  EXPECT_NE(json.find("\"outgroup_sample\": [\n      \"out\",\n      \"out2\"\n    ]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"polymorphic_in_the_outgroup_only\": 1"), std::string::npos) << json;
  // One outgroup sequence, as before: no sample line and no sample fields.
  const auto one = Halvorn(Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out", "--ingroup", "a,b,c,d,e,f"},
                               "one.txt", {"--null-model", "coalescent", "--json", folder_ / "one.json"}),
                           TestHost(folder_));
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(ReadFile(folder_ / "one.txt").find("Outgroup sample"), std::string::npos);
  EXPECT_EQ(ReadFile(folder_ / "one.json").find("outgroup_sample"), std::string::npos);
  // The explicit --ingroup keeps out2 from joining the ingroup, where its T in column 8 and A in
  // column 9 would turn two fixed differences into polymorphisms. Without it, columns 4, 8 and 9
  // give 3.
  EXPECT_NE(one.out.find("Number of fixed differences:    3"), std::string::npos) << one.out;
}

TEST_F(AlignmentCommandTest, FiguresAreWrittenInTheFormatOfTheirNames) {
  const auto result = Halvorn(
      Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "r.txt",
          {"--graph", "3", "--graph", "4", "--figure", folder_ / "fig.svg", "--null-figure", folder_ / "null.pdf"}),
      TestHost(folder_));
  ASSERT_EQ(result.status, 0) << result.err;
  // Two --graph values turn one --figure name into two files, with w3 or w4 put in before the
  // extension; the null figure keeps its name as given. Calling rfind with position 0 tests for a
  // prefix, so an empty file fails here too.
  EXPECT_EQ(ReadFile(folder_ / "fig.w3.svg").rfind("<?xml", 0), 0u);
  EXPECT_EQ(ReadFile(folder_ / "fig.w4.svg").rfind("<?xml", 0), 0u);
  EXPECT_EQ(ReadFile(folder_ / "null.pdf").rfind("%PDF", 0), 0u);
  // Figures are outputs too: without --force an existing one is refused before the run.
  const auto again = Halvorn(Run({"--alignment", folder_ / "gene.fa", "--outgroup", "out"}, "r2.txt",
                                 {"--graph", "3", "--figure", folder_ / "fig.w3.svg"}),
                             TestHost(folder_));
  EXPECT_EQ(again.status, 2);
  // The second report has a new name, so its absence shows that the refusal came before the report
  // was written, not after.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "r2.txt"));
}

}  // namespace
}  // namespace halvorn
