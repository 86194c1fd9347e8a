// `halvorn scan` through the whole command in-process: its rows against
// `halvorn run` on each gene with the printed seed, the P-value and q-value
// rules, rows that depend neither on the order of the inputs nor on the
// threads, a stopped scan resumed from its journal, and the reasons of the
// genes that cannot be tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_html.h"
#include "command_harness.h"
#include "figure/genome_figures.h"
#include "records/scan_json.h"
#include "scan/gene_seed.h"
#include "scan/scan_pvalues.h"
#include "scan_harness.h"
#include "session_harness.h"
#include "sim/divergence_time.h"
#include "table_rows.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// An alignment of `ingroup` sequences and an outgroup "out" over `columns`
// columns: fixed differences at `fixed`, polymorphisms at `poly` (0-based
// columns), the derived base carried by sequences 0 .. 1 + column % 3.
std::string MakeAlignment(int columns, const std::vector<int>& poly, const std::vector<int>& fixed, int ingroup = 6,
                          unsigned seed = 1) {
  // The ancestor comes from a linear congruential generator on a 32-bit unsigned, whose overflow
  // wraps by definition, so a seed gives the same bases on each run. Bits 16 and 17 choose the
  // base, because the lowest bits of such a generator repeat after very few steps.
  std::string ancestor;
  unsigned state = seed;
  for (int c = 0; c < columns; ++c) {
    state = state * 1103515245U + 12345U;
    ancestor += "ACGT"[(state >> 16) % 4];
  }
  // The replacement differs from its argument whatever that is: A becomes C, and C, G and T become
  // A. An altered column therefore holds exactly two bases.
  const auto other = [](char base) { return base == 'A' ? 'C' : 'A'; };
  // Ingroup and outgroup all start as copies of the ancestor, so a column in neither list is
  // identical in every sequence and adds no variable site.
  std::vector<std::string> rows(static_cast<std::size_t>(ingroup), ancestor);
  std::string outgroup = ancestor;
  // Changing the outgroup alone makes the difference fixed, since the ingroup keeps the ancestral
  // base. A column that is also in `poly` ends as a polymorphism instead: gamma's column 276 is 30
  // + 6 * 41 and 11 + 5 * 53, and there sequences 0 and 1 share the outgroup's base while the
  // others keep the ancestor's. Columns are not range-checked, so callers must keep them below
  // `columns`.
  for (const int c : fixed) outgroup[static_cast<std::size_t>(c)] = other(ancestor[static_cast<std::size_t>(c)]);
  for (const int c : poly) {
    // The second condition leaves the last sequence ancestral, so that a small ingroup cannot turn
    // a polymorphism into a fixed difference. Column 5 has 5 % 3 = 2, so sequences 0 to 3 carry
    // the derived base, four of six. With an ingroup of one the loop never runs and the column
    // stays unchanged.
    for (int s = 0; s <= 1 + c % 3 && s < ingroup - 1; ++s) {
      rows[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] = other(ancestor[static_cast<std::size_t>(c)]);
    }
  }
  // Tests below depend on this layout: the outgroup is the first record, its header line is five
  // characters long including the newline, and each sequence sits on one line. They cut and
  // replace by those offsets.
  std::string text = ">out\n" + outgroup + "\n";
  for (int s = 0; s < ingroup; ++s) text += ">in" + std::to_string(s) + "\n" + rows[static_cast<std::size_t>(s)] + "\n";
  return text;
}

// Evenly spaced columns: `first`, `first + step` and so on, ending at `first + (count - 1) *
// step`. Spread(10, 5, 37) runs from 5 to 338, which fits the 400 columns of alpha. A count of
// zero gives an empty list.
std::vector<int> Spread(int count, int first, int step) {
  std::vector<int> columns;
  for (int i = 0; i < count; ++i) columns.push_back(first + i * step);
  return columns;
}

// Four testable genes: two spread evenly, two with their kinds of sites apart.
void WriteGenes(const TempFolder& folder) {
  // alpha interleaves its sites: polymorphisms from 5 to 338 and fixed differences from 21 to 336.
  // The ingroup has six sequences, in0 to in5, which later tests name or count.
  WriteFile(folder / "alpha.fa", MakeAlignment(400, Spread(10, 5, 37), Spread(8, 21, 45), 6, 1));
  // beta keeps its kinds of sites apart: polymorphisms at 3 to 135, then fixed differences at 160
  // to 280. Its ingroup of seven differs in size from those of the other genes, so a mixed-up row
  // would show in the counts.
  WriteFile(folder / "beta.fa", MakeAlignment(300, Spread(12, 3, 12), Spread(9, 160, 15), 7, 2));
  WriteFile(folder / "gamma.fa", MakeAlignment(500, Spread(9, 11, 53), Spread(11, 30, 41), 5, 3));
  // delta has the reverse arrangement of beta: fixed differences at 2 to 173 come before
  // polymorphisms at 200 to 319.
  WriteFile(folder / "delta.fa", MakeAlignment(350, Spread(8, 200, 17), Spread(10, 2, 19), 8, 4));
}

using test_support::ParseTable;
using test_support::Table;

// Builds the command line of a small scan whose inputs and table all lie in `folder`. Input order
// is kept, because the tests match rows to inputs by position. `more` goes last, where callers put
// further options such as --threads or --resume.
std::vector<std::string> ScanArgs(const TempFolder& folder, std::vector<std::string> inputs, const std::string& table,
                                  std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"scan"};
  for (const std::string& input : inputs) args.push_back(folder / input);
  for (const char* a :
       {"--outgroup", "out", "--recombination", "0,4", "--replicates", "40", "--seed", "77", "--quiet", "--table"}) {
    // The fixed options end in --table without its value, so the table's path has to be the very
    // next argument pushed. An option added to this list must go before --table.
    args.emplace_back(a);
  }
  args.push_back(folder / table);
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Checks the arithmetic on hand-made counts, without running a scan. The P-value is (k + 1) / (B +
// 1), so zero replicates at least as extreme out of 999 still give 1 / 1000, and 999 of 999 give
// exactly 1.
TEST(ScanPValues, TablePValueNeverZeroAndTheLargestOverParametersIsTaken) {
  EXPECT_DOUBLE_EQ(TailPValue(0, 999), 0.001);
  EXPECT_DOUBLE_EQ(TailPValue(999, 999), 1.0);
  GeneOutcome gene;
  gene.replicates = 99;
  ParameterOutcome low;
  // The two parameters disagree about which is worse: test 0 has its larger count under `high` (9
  // against 4) and test 1 under `low` (10 against 2). Code that always took one parameter would
  // fail one of the two checks.
  low.k = {4, 10, 0, std::nullopt};
  ParameterOutcome high;
  high.k = {9, 2, 1, std::nullopt};
  gene.parameters = {low, high};
  // With 99 replicates the divisor is 100: max(4, 9) gives 10 / 100, max(10, 2) gives 11 / 100 and
  // max(0, 1) gives 2 / 100. The fourth test has no count under either parameter, so it has no
  // P-value at all.
  EXPECT_DOUBLE_EQ(*ConservativeP(gene, 0), 0.1);
  EXPECT_DOUBLE_EQ(*ConservativeP(gene, 1), 0.11);
  EXPECT_DOUBLE_EQ(*ConservativeP(gene, 2), 0.02);
  EXPECT_FALSE(ConservativeP(gene, 3).has_value());
  // A reason for skipping outranks the counts: the same gene that gave 0.1 for test 0 now gives
  // nothing.
  gene.skipped = "no fixed difference";
  EXPECT_FALSE(ConservativeP(gene, 0).has_value());
}

// Pins the q-values to numbers worked out by hand, since the scan tests below use this same
// function to compute what they expect.
TEST(ScanPValues, BenjaminiHochbergMatchesAHandComputedExample) {
  // Sorted: 0.005 0.01 0.03 0.04 0.5 (m = 5); m p / rank: 0.025 0.025 0.05 0.05 0.5;
  // the smallest from each rank up: 0.025 0.025 0.05 0.05 0.5.
  const auto q = BenjaminiHochberg({0.01, 0.04, 0.03, 0.005, std::nullopt, 0.5});
  // The result keeps the order and length of the input. The missing P-value holds its place at
  // index 4 and stays missing, and it does not count towards m, which is 5 here and not 6.
  // Counting it would turn 0.025 into 0.03.
  ASSERT_EQ(q.size(), 6U);
  EXPECT_DOUBLE_EQ(*q[0], 0.025);
  EXPECT_DOUBLE_EQ(*q[1], 0.05);
  EXPECT_DOUBLE_EQ(*q[2], 0.05);
  EXPECT_DOUBLE_EQ(*q[3], 0.025);
  EXPECT_FALSE(q[4].has_value());
  EXPECT_DOUBLE_EQ(*q[5], 0.5);
  // A later smaller product lowers the earlier ones: 2 x 0.9 / 1 = 1.8 becomes 0.95.
  const auto capped = BenjaminiHochberg({0.9, 0.95});
  EXPECT_DOUBLE_EQ(*capped[0], 0.95);
  EXPECT_DOUBLE_EQ(*capped[1], 0.95);
  // With no P-value at all m is zero, and the missing entry must come back as missing.
  EXPECT_TRUE(BenjaminiHochberg({std::nullopt}).at(0) == std::nullopt);
}

// Recomputes a gene's seed step by step, so that a change to the derivation, which would alter the
// numbers of every scan repeated with an old seed, fails here. The first two checks are known
// values of 64-bit FNV-1a: its starting offset and the hash of one letter.
TEST(ScanSeeds, FollowTheDocumentedDerivation) {
  EXPECT_EQ(Fnv1a64(""), 14695981039346656037ULL);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  const std::uint64_t h = Fnv1a64("adh");
  // The order of the words matters: the scan's seed, then the low half of the name's hash, then
  // the high half. The C++ standard fixes the algorithm of std::seed_seq, so the generated word is
  // the same on every conforming library.
  std::seed_seq words{20261217U, static_cast<std::uint32_t>(h & 0xffffffffU), static_cast<std::uint32_t>(h >> 32)};
  std::array<std::uint32_t, 1> expected{};
  words.generate(expected.begin(), expected.end());
  EXPECT_EQ(GeneSeed(20261217U, "adh"), expected[0]);
  // Both inputs must count: another scan seed changes the gene's seed, and so does another gene
  // name under the same scan seed.
  EXPECT_NE(GeneSeed(20261217U, "adh"), GeneSeed(20261218U, "adh"));
  EXPECT_NE(GeneSeed(20261217U, "adh"), GeneSeed(20261217U, "adh2"));
}

// Under the default coalescent model every gene runs with the split pooled
// over the testable genes, and `halvorn run` given that split reproduces it;
// under the classic model each gene's own estimate, as a plain `halvorn run`;
// with a species history every gene the history's sizes and split, as
// `halvorn run` given the same Demes file.
TEST(ScanCommand, EachRowIsTheRunOfItsGeneWithThePrintedSeed) {
  // In Demes times count backwards from the present. The ancestor splits 1500 generations ago, and
  // `in` has size 1000 until 200 generations ago, 50 until 100 generations ago and 1000 since, so
  // its size changes twice after the split.
  const std::string demes =
      "time_units: generations\n"
      "demes:\n"
      "  - {name: anc, epochs: [{start_size: 1000, end_time: 1500}]}\n"
      "  - name: in\n"
      "    ancestors: [anc]\n"
      "    epochs: [{start_size: 1000, end_time: 200}, {start_size: 50, end_time: 100}, {start_size: 1000}]\n"
      "  - {name: out, ancestors: [anc], epochs: [{start_size: 1000}]}\n";
  // `pooled` says that all rows must share one split estimated from the genes together, and
  // `nullModel` is the text expected in the table's null_model column. The rerun of each gene
  // takes its options from these two fields, not from `scanArgs`.
  struct Case {
    const char* name;
    std::vector<std::string> scanArgs;
    bool pooled;
    std::string nullModel;
  };
  for (const Case& c : {Case{"coalescent by default", {}, true, "coalescent"},
                        Case{"classic", {"--null-model", "classic"}, false, "classic"},
                        Case{"species history", {"--demography", "history.yaml"}, false, "coalescent+demography"}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteGenes(folder);
    WriteFile(folder / "history.yaml", demes);
    std::vector<std::string> more = {"--reports-dir", folder / "reports"};
    // The table of cases is built before any temporary folder exists, so it holds the bare file
    // name, which is replaced here by its full path.
    for (const std::string& arg : c.scanArgs) more.push_back(arg == "history.yaml" ? folder / arg : arg);
    const auto scan =
        Halvorn(ScanArgs(folder, {"alpha.fa", "beta.fa", "gamma.fa", "delta.fa"}, "scan.tsv", more), TestHost(folder));
    ASSERT_EQ(scan.status, 0) << scan.err;
    const Table table = ParseTable(ReadFile(folder / "scan.tsv"));
    ASSERT_EQ(table.size(), 4U);
    // The pooled split is recomputed from the counts the table prints, so these three columns must
    // be the very counts the scan pooled.
    std::vector<GeneCounts> counts;
    for (const auto& row : table) {
      counts.push_back({static_cast<SmallInt>(std::stoi(row.at("sequences"))), std::stoi(row.at("polymorphisms")),
                        std::stoi(row.at("fixed_differences"))});
    }
    if (c.pooled) {
      const std::string split = table[0].at("divergence_time");
      // The expected split is clamped at zero, because the pooled estimate can come out negative.
      // The comparison allows only a few units in the last place, so the table has to print the
      // split with enough digits to read it back.
      EXPECT_DOUBLE_EQ(std::stod(split), std::max(0.0, PooledSimulationDivergenceTime(counts)));
      // The message must carry the split as the same text as the table, and it must appear on the
      // error stream although the scan ran with --quiet.
      EXPECT_NE(scan.err.find("pooled over 4 testable genes: " + split), std::string::npos) << scan.err;
    }
    for (const auto& row : table) {
      SCOPED_TRACE(row.at("gene"));
      EXPECT_EQ(row.at("skipped"), "");
      EXPECT_EQ(row.at("null_model"), c.nullModel);
      if (c.pooled) {
        EXPECT_EQ(row.at("divergence_time"), table[0].at("divergence_time"));
      }
      // The rerun uses the row's own seed, not the scan's 77. The recombination values and the
      // number of replicates must stay equal to those in ScanArgs, or the reports below would
      // differ.
      std::vector<std::string> runArgs = {"run",
                                          "--alignment",
                                          row.at("source"),
                                          "--outgroup",
                                          "out",
                                          "--recombination",
                                          "0,4",
                                          "--replicates",
                                          "40",
                                          "--seed",
                                          row.at("seed"),
                                          "--output",
                                          folder / (row.at("gene") + ".txt"),
                                          "--json",
                                          folder / (row.at("gene") + ".json"),
                                          "--quiet"};
      // The split is handed over as the text printed in the table. In the classic case neither
      // this block nor the next adds anything, so the run uses its own defaults.
      if (c.pooled) {
        for (const std::string& a : {std::string("--null-model"), std::string("coalescent"),
                                     std::string("--divergence-time"), row.at("divergence_time")}) {
          runArgs.push_back(a);
        }
      }
      if (c.nullModel == "coalescent+demography") {
        for (const std::string& a : {std::string("--null-model"), std::string("coalescent"),
                                     std::string("--demography"), folder / "history.yaml"}) {
          runArgs.push_back(a);
        }
      }
      const auto run = Halvorn(runArgs, TestHost(folder));
      ASSERT_EQ(run.status, 0) << run.err;
      // The reports are compared byte for byte, so nothing that differs between the two commands,
      // such as a path or the command line, may get into a report.
      EXPECT_EQ(ReadFile(folder / ("reports/" + row.at("gene") + ".report.txt")),
                ReadFile(folder / (row.at("gene") + ".txt")));
      const auto json = nlohmann::json::parse(ReadFile(folder / (row.at("gene") + ".json")));
      EXPECT_EQ(row.at("sequences"), std::to_string(json["parameters"]["sequences"].get<int>()));
      // There are two passes because --recombination 0,4 names two values: columns r1_ belong to 0
      // and r2_ to 4. The JSON results count from zero, hence r - 1.
      for (int r = 1; r <= 2; ++r) {
        const auto& k = json["results"][static_cast<std::size_t>(r - 1)]["counts"];
        const std::string prefix = "r" + std::to_string(r) + "_";
        for (const char* test : {"max_g", "runs", "ks", "avg_g"}) {
          // A test without a count is null in the JSON and NA in the table, and for it the
          // replicate and P-value columns are not compared.
          const std::string expected = k[test].is_null() ? "NA" : std::to_string(k[test].get<long>());
          EXPECT_EQ(row.at(prefix + "k_" + test), expected) << test;
          if (expected != "NA") {
            EXPECT_EQ(row.at(prefix + "b_" + test), "40");
            // The divisor is the 40 replicates plus one: a count of 3 must print 4 / 41, about
            // 0.0976.
            EXPECT_DOUBLE_EQ(std::stod(row.at(prefix + "p_" + test)), (std::stod(expected) + 1.0) / 41.0);
          }
        }
      }
    }
    // The q-values are Benjamini-Hochberg's over the genes' conservative P-values.
    std::vector<std::optional<double>> p;
    // std::stod throws on NA, so this needs all four genes tested with a ks P-value in each row.
    for (const auto& row : table) p.emplace_back(std::stod(row.at("p_ks")));
    const auto q = BenjaminiHochberg(p);
    // Both sides start from printed numbers: p_ks is read from the table and adjusted again. The
    // check therefore also fails if P-values are printed with too few digits to reproduce the
    // q-values.
    for (std::size_t g = 0; g < table.size(); ++g) EXPECT_DOUBLE_EQ(std::stod(table[g].at("q_ks")), *q[g]);
  }
}

// A gene's seed depends on the scan's seed and the gene's name, as GeneSeed's arguments show, and
// not on its position or on the thread that runs it. This test holds the whole table to that rule.
TEST(ScanCommand, NeitherTheOrderNorTheThreadsChangeAGenesRow) {
  TempFolder folder;
  WriteGenes(folder);
  const std::vector<std::string> order = {"alpha.fa", "beta.fa", "gamma.fa", "delta.fa"};
  const std::vector<std::string> reversed(order.rbegin(), order.rend());
  // All three scans share one seed and one set of genes. They differ only in input order, threads
  // and table name, so any difference in a row must come from order or threading.
  ASSERT_EQ(Halvorn(ScanArgs(folder, order, "one.tsv", {"--threads", "1"}), TestHost(folder)).status, 0);
  ASSERT_EQ(Halvorn(ScanArgs(folder, order, "three.tsv", {"--threads", "3"}), TestHost(folder)).status, 0);
  ASSERT_EQ(Halvorn(ScanArgs(folder, reversed, "reversed.tsv", {"--threads", "2"}), TestHost(folder)).status, 0);
  // With the inputs in the same order even the order of rows must match, although three threads
  // may finish the genes in another order than one does.
  EXPECT_EQ(ReadFile(folder / "one.tsv"), ReadFile(folder / "three.tsv"));
  // Rows follow the inputs, so the reversed table cannot be compared as text. Rows are looked up
  // by gene name and compared in every column, including the seed and the split.
  std::map<std::string, std::map<std::string, std::string>> byGene;
  for (const auto& row : ParseTable(ReadFile(folder / "one.tsv"))) byGene[row.at("gene")] = row;
  for (auto row : ParseTable(ReadFile(folder / "reversed.tsv"))) {
    auto expected = byGene.at(row.at("gene"));
    // The q-values are the same too: the same set of genes.
    EXPECT_EQ(row, expected);
  }
}

// Runs one scan whole and another that is stopped, refused and then resumed, and requires the same
// results from both. The whole scan uses two threads and the stopped one a single thread, so the
// thread count must not bar equality either.
TEST(ScanCommand, AStoppedScanResumesToTheSameTable) {
  TempFolder folder;
  WriteGenes(folder);
  const std::vector<std::string> genes = {"alpha.fa", "beta.fa", "gamma.fa", "delta.fa"};
  ASSERT_EQ(Halvorn(ScanArgs(folder, genes, "whole.tsv", {"--threads", "2", "--json", folder / "whole.json"}),
                    TestHost(folder))
                .status,
            0);
  // A journal lives only as long as its scan is unfinished: it is gone after success here and
  // again after the resumed scan below.
  EXPECT_FALSE(std::filesystem::exists(folder / "whole.tsv.journal"));

  // Stopped after two genes, through the stop source, as a signal would.
  std::vector<std::string> args =
      ScanArgs(folder, genes, "part.tsv", {"--threads", "1", "--json", folder / "part.json"});
  // One thread keeps further genes from running alongside when the stop arrives, so that the
  // journal holds exactly two, the number the resumed scan must report.
  const auto stopped = test_support::ScanStoppedAfter(args, TestHost(folder), 2);
  // 130 is the shell's convention for a process ended by SIGINT, 128 + 2. The table must not exist
  // yet, since a partial one could be taken for a finished scan; the journal holds the progress
  // instead.
  EXPECT_EQ(stopped.status, 130);
  EXPECT_NE(stopped.err.find("interrupted (SIGINT)"), std::string::npos) << stopped.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "part.tsv"));
  ASSERT_TRUE(std::filesystem::exists(folder / "part.tsv.journal"));

  // A changed input refuses the journal.
  const std::string gamma = ReadFile(folder / "gamma.fa");
  // The added sequence is 500 columns long, as gamma's others are, so the file is still a
  // well-formed alignment. The refusal must come from the changed content and not from a failure
  // to read the file.
  WriteFile(folder / "gamma.fa", gamma + ">extra\n" + std::string(500, 'A') + "\n");
  // `args` keeps --resume from here on, so the refused attempts and the final resumption all use
  // the same command and the same journal.
  args.push_back("--resume");
  const auto refused = Halvorn(args, TestHost(folder));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("other settings or inputs"), std::string::npos) << refused.err;
  // Putting the old bytes back must make the journal acceptable again, as the last resumption
  // needs.
  WriteFile(folder / "gamma.fa", gamma);
  // So do another null model and another split than the pooled one.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--null-model", "classic"}, std::vector<std::string>{"--divergence-time", "0.5"}}) {
    // Each attempt starts from a fresh copy of `args`, so the changed settings do not add up and
    // the final resumption runs with the settings of the stopped scan.
    std::vector<std::string> changed = args;
    changed.insert(changed.end(), other.begin(), other.end());
    const auto otherModel = Halvorn(changed, TestHost(folder));
    EXPECT_EQ(otherModel.status, 2) << other[0];
    EXPECT_NE(otherModel.err.find("other settings or inputs"), std::string::npos) << otherModel.err;
  }

  // This also shows that the three refusals left the journal whole: had one of them removed or
  // rewritten it, the two finished genes could not be taken up here.
  const auto resumed = Halvorn(args, TestHost(folder));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Resumed: 2 genes"), std::string::npos) << resumed.out;
  EXPECT_EQ(ReadFile(folder / "part.tsv"), ReadFile(folder / "whole.tsv"));
  auto whole = nlohmann::json::parse(ReadFile(folder / "whole.json"));
  auto part = nlohmann::json::parse(ReadFile(folder / "part.json"));
  // The command lines differ by file names, threads and --resume, so they are dropped before
  // comparing. Everything else in the JSON must not reveal that the scan was stopped.
  whole.erase("command_line");
  part.erase("command_line");
  EXPECT_EQ(part, whole);
  EXPECT_FALSE(std::filesystem::exists(folder / "part.tsv.journal"));
}

// One file for each reason, with a good gene in first place, shows that a gene that cannot be
// tested costs only its own result: the scan succeeds and the gene keeps its row.
TEST(ScanCommand, GenesThatCannotBeTestedGetARowWithTheReason) {
  TempFolder folder;
  WriteGenes(folder);
  // Columns 0 to 2000 are split below into 1500 polymorphisms and 501 fixed differences. The two
  // kinds together make 2001 variable sites, which is what the reason is about.
  const std::vector<int> many = Spread(2001, 0, 1);
  std::string noOutgroup = MakeAlignment(300, Spread(5, 3, 40), Spread(5, 10, 40));
  // Replaces the four characters `>out` of the first header by `>xyz`, so the sequences stay as
  // they were and only the outgroup's name is missing.
  noOutgroup.replace(0, 4, ">xyz");
  const struct {
    std::string file;
    std::string contents;
    std::string reason;
  } cases[] = {
      {"a_good.fa", MakeAlignment(300, Spread(5, 3, 40), Spread(5, 10, 40)), ""},
      {"b_nopoly.fa", MakeAlignment(300, {}, Spread(5, 10, 40)), "no polymorphism"},
      {"c_nofixed.fa", MakeAlignment(300, Spread(5, 3, 40), {}), "no fixed difference"},
      {"d_short.fa", MakeAlignment(8, {1, 3}, {2, 5}), "too short"},
      {"e_many.fa",
       MakeAlignment(2100, std::vector<int>(many.begin(), many.begin() + 1500),
                     std::vector<int>(many.begin() + 1500, many.end())),
       "too many variable sites"},
      {"f_nooutgroup.fa", noOutgroup, "missing outgroup"},
      {"g_notfasta.fa", "this is not an alignment\n", "unreadable file"},
      {"h_oneingroup.fa", MakeAlignment(300, {}, Spread(5, 10, 40), 1), "too few ingroup sequences"},
  };
  // Inputs are listed in the order of `cases`, and the checks below use the same index for the
  // case, its table row and its JSON entry.
  std::vector<std::string> inputs;
  for (const auto& c : cases) {
    WriteFile(folder / c.file, c.contents);
    inputs.push_back(c.file);
  }
  // A path that does not exist is a usage error, before any gene runs.
  std::vector<std::string> withMissing = inputs;
  withMissing.emplace_back("i_missing.fa");
  // Unlike a file that exists but cannot be parsed, which becomes a skipped row, a missing path
  // stops the command with status 2. Neither outputs nor a journal may appear, so the next scan
  // can use the same names without --force.
  const auto refused =
      Halvorn(ScanArgs(folder, withMissing, "scan.tsv", {"--json", folder / "scan.json"}), TestHost(folder));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("i_missing.fa'; it takes an alignment file or folder that exists"), std::string::npos)
      << refused.err;
  for (const char* name : {"scan.tsv", "scan.json", "scan.tsv.journal"}) {
    EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  }

  const auto scan = Halvorn(ScanArgs(folder, inputs, "scan.tsv", {"--json", folder / "scan.json"}), TestHost(folder));
  ASSERT_EQ(scan.status, 0) << scan.err;
  const Table table = ParseTable(ReadFile(folder / "scan.tsv"));
  ASSERT_EQ(table.size(), std::size(cases));
  // Skipped genes stay at their place among the rows. The second check works both ways: p_runs is
  // NA exactly when a reason is given.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(table[i].at("skipped"), cases[i].reason) << cases[i].file;
    EXPECT_EQ(table[i].at("p_runs") == "NA", !cases[i].reason.empty()) << cases[i].file;
  }
  // What the selection picked, skipped genes included; nothing where it found no outgroup or read no file.
  const std::vector<std::pair<std::string, std::string>> selected = {
      {"out", "6"}, {"out", "6"}, {"out", "6"}, {"out", "6"}, {"out", "6"}, {"NA", "NA"}, {"NA", "NA"}, {"out", "1"}};
  // The selection is reported even for genes skipped later: the last file shows the one ingroup
  // sequence that was too few. NA appears only for the file without the outgroup and the one that
  // is no alignment.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(table[i].at("selected_outgroup"), selected[i].first) << cases[i].file;
    EXPECT_EQ(table[i].at("selected_ingroup"), selected[i].second) << cases[i].file;
  }
  EXPECT_NE(scan.out.find("1 tested, 7 skipped"), std::string::npos) << scan.out;
  const auto json = nlohmann::json::parse(ReadFile(folder / "scan.json"));
  EXPECT_EQ(json["summary"]["skipped"]["unreadable file"], 1);
  // Index 7 is the gene with a single ingroup sequence and index 5 the one without an outgroup.
  // The JSON has a number and a null where the table has text and NA.
  EXPECT_EQ(json["genes"][7]["selected_outgroup"], "out");
  EXPECT_EQ(json["genes"][7]["selected_ingroup"], 1);
  EXPECT_TRUE(json["genes"][5]["selected_outgroup"].is_null());

  // A per-site rate that makes a gene's parameter too large skips that gene alone.
  const auto perSite =
      Halvorn({"scan", folder / "a_good.fa", folder / "alpha.fa", "--outgroup", "out", "--recombination-per-site",
               "1.5", "--replicates", "10", "--seed", "1", "--quiet", "--table", folder / "rate.tsv"},
              TestHost(folder));
  ASSERT_EQ(perSite.status, 0) << perSite.err;
  const Table rate = ParseTable(ReadFile(folder / "rate.tsv"));
  // The rate is multiplied by the gene's length: 300 columns at 1.5 give 450, which is accepted,
  // while alpha's 400 columns give 600 and are skipped. The scan still ends with status 0.
  EXPECT_EQ(rate[0].at("r1_recombination"), "450");
  EXPECT_EQ(rate[0].at("skipped"), "");
  EXPECT_EQ(rate[1].at("skipped"), "recombination out of range");
}

// An alignment list may give genes their chromosome, start and end: the
// table's last three columns and the JSON carry them (empty for a gene
// given without), a merge of shards keeps them, and the genome figure lays
// the genes out along the chromosomes.
TEST(ScanCommand, AnAlignmentListsCoordinatesReachTheTableMergeAndGenomeLayout) {
  TempFolder folder;
  WriteGenes(folder);
  // The fields are separated by tabs and the first line is a comment. gamma has a path alone,
  // which leaves its place empty and its name to be taken from the file. In C++ `/` binds more
  // tightly than `+`, so each path is joined before the text is appended.
  WriteFile(folder / "genes.list", "# path, name, chromosome, start, end\n" + folder / "alpha.fa" +
                                       "\talpha\tchr2\t1001\t1400\n" + folder / "beta.fa" +
                                       "\tbeta\tchr10\t501\t800\n" + folder / "gamma.fa" + "\n" + folder / "delta.fa" +
                                       "\tdelta\tchr2\t9001\t9350\n");
  // The whole scan and both shards get their settings from here, so they differ only in outputs
  // and in --shard. The merged table could not be expected to equal the whole one otherwise.
  const auto args = [&folder](std::vector<std::string> more) {
    std::vector<std::string> scan = {"scan",
                                     "--alignment-list",
                                     folder / "genes.list",
                                     "--outgroup",
                                     "out",
                                     "--recombination",
                                     "0",
                                     "--replicates",
                                     "20",
                                     "--seed",
                                     "3",
                                     "--quiet"};
    scan.insert(scan.end(), more.begin(), more.end());
    return scan;
  };
  const auto whole = Halvorn(args({"--table", folder / "one.tsv", "--json", folder / "one.json"}), TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string text = ReadFile(folder / "one.tsv");
  const std::string header = text.substr(0, text.find('\n'));
  // Comparing the end of the header pins these columns as the last ones, in this order, so that
  // columns added elsewhere do not disturb readers that count from the end.
  EXPECT_EQ(header.substr(header.size() -
                          std::string("\tskipped\tselected_outgroup\tselected_ingroup\tchrom\tstart\tend").size()),
            "\tskipped\tselected_outgroup\tselected_ingroup\tchrom\tstart\tend");
  const Table table = ParseTable(text);
  ASSERT_EQ(table.size(), 4U);
  const std::vector<std::vector<std::string>> places = {
      {"chr2", "1001", "1400"}, {"chr10", "501", "800"}, {"", "", ""}, {"chr2", "9001", "9350"}};
  for (std::size_t g = 0; g < places.size(); ++g) {
    EXPECT_EQ((std::vector<std::string>{table[g].at("chrom"), table[g].at("start"), table[g].at("end")}), places[g])
        << table[g].at("gene");
  }
  // gamma is the one gene with five ingroup sequences, so the pattern matches its row alone. The
  // three tabs before the newline show that its empty fields are written and not dropped.
  EXPECT_NE(text.find("\tout\t5\t\t\t\n"), std::string::npos) << "gamma's row ends in three empty fields";
  const auto json = nlohmann::json::parse(ReadFile(folder / "one.json"));
  EXPECT_EQ(json["format_version"], 2);
  // Places are stored as a string and two numbers, and gamma's missing chromosome is null, not an
  // empty string as in the table.
  EXPECT_EQ(json["genes"][1]["chrom"], "chr10");
  EXPECT_EQ(json["genes"][1]["start"], 501);
  EXPECT_EQ(json["genes"][1]["end"], 800);
  EXPECT_TRUE(json["genes"][2]["chrom"].is_null());

  std::vector<std::string> merge = {"merge"};
  for (const std::string k : {"1", "2"}) {
    merge.push_back(folder / ("shard." + k + ".json"));
    // The path just added to the merge command is also where the shard writes its JSON, so the two
    // cannot drift apart. A shard is given no table.
    const auto shard = Halvorn(args({"--shard", k + "/2", "--json", merge.back()}), TestHost(folder));
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  merge.insert(merge.end(), {"--table", folder / "merged.tsv"});
  const auto merged = Halvorn(merge, TestHost(folder));
  ASSERT_EQ(merged.status, 0) << merged.err;
  // Equality with the whole scan's table asks more than joining rows: q-values depend on all the
  // genes, and the split is pooled over all of them, so neither may be worked out from one shard's
  // genes alone.
  EXPECT_EQ(ReadFile(folder / "merged.tsv"), text);

  // chr2 before chr10 (natural order), each gene at its midpoint on a
  // cumulative axis, the gene without a place after the chromosomes.
  const ScanRecord record = ReadScanJson(ReadFile(folder / "one.json"), "one.json");
  ScanPagePlan plan;
  plan.tests = {TestIndex(HeterogeneityTest::kRuns)};
  const std::vector<GenomeFigureData> panels = ScanGenomePanels(record, plan);
  ASSERT_EQ(panels.size(), 1U);
  const GenomeLayout layout = LayOutGenome(panels[0]);
  EXPECT_TRUE(layout.byChromosome);
  // Two chromosomes and one block for gamma. Natural order compares the numbers, 2 before 10,
  // where plain text order would put chr10 first.
  ASSERT_EQ(layout.blocks.size(), 3U);
  EXPECT_EQ(layout.blocks[0].label, "chr2");
  EXPECT_EQ(layout.blocks[1].label, "chr10");
  EXPECT_EQ(layout.blocks[2].label, "no position");
  EXPECT_DOUBLE_EQ(layout.blocks[0].to - layout.blocks[0].from, 9350.0);  // to the last gene's end
  // `x` is indexed by gene in input order, while blocks are in chromosome order. alpha's midpoint
  // is (1001 + 1400) / 2 = 1200.5, delta's is (9001 + 9350) / 2 = 9175.5 and beta's is (501 + 800)
  // / 2 = 650.5, each counted from the start of its own block.
  EXPECT_DOUBLE_EQ(*layout.x[0], layout.blocks[0].from + 1200.5);
  EXPECT_DOUBLE_EQ(*layout.x[3], layout.blocks[0].from + 9175.5);
  EXPECT_DOUBLE_EQ(*layout.x[1], layout.blocks[1].from + 650.5);
  // The comparison is strict, so there must be a gap between blocks; gamma, without a place, is
  // still drawn, to the right of both chromosomes.
  EXPECT_GT(layout.blocks[1].from, layout.blocks[0].to);
  EXPECT_GT(*layout.x[2], layout.blocks[1].to);
  EXPECT_NE(GenomeFigureCaption(GenomeFigureKind::kManhattan, panels).find("midpoints along the chromosomes"),
            std::string::npos);
}

// --genes with alignments: a BED or GFF3 gives the genes named in it their
// places; the others keep none, with a warning; the JSON records the file,
// and shards merge to the whole scan's JSON. Conflicting places are refused.
TEST(ScanCommand, AGeneFilePlacesAlignmentGenesByName) {
  TempFolder folder;
  WriteGenes(folder);
  // BED starts count from zero and ends are exclusive, so 99 to 500 must come out as 100 to 500
  // and 0 to 300 as 1 to 300. The file also names a gene that is not scanned, which must not
  // matter, and leaves out gamma.
  WriteFile(folder / "genes.bed", "chr3\t99\t500\talpha\nchr1\t0\t300\tbeta\nchrX\t4\t9\tnot_scanned\n");
  const auto args = [&folder](std::vector<std::string> more) {
    std::vector<std::string> scan = {"scan",
                                     folder / "alpha.fa",
                                     folder / "beta.fa",
                                     folder / "gamma.fa",
                                     "--genes",
                                     folder / "genes.bed",
                                     "--outgroup",
                                     "out",
                                     "--recombination",
                                     "0",
                                     "--replicates",
                                     "20",
                                     "--seed",
                                     "3",
                                     "--quiet"};
    scan.insert(scan.end(), more.begin(), more.end());
    return scan;
  };
  const auto whole = Halvorn(args({"--table", folder / "one.tsv", "--json", folder / "one.json"}), TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;
  // A gene without a place is a warning and not an error: the status stays 0, and the message is
  // shown despite --quiet.
  EXPECT_NE(whole.err.find("names no row for 1 of the 3 genes (the first: 'gamma')"), std::string::npos) << whole.err;
  const Table table = ParseTable(ReadFile(folder / "one.tsv"));
  ASSERT_EQ(table.size(), 3U);
  const std::vector<std::vector<std::string>> places = {{"chr3", "100", "500"}, {"chr1", "1", "300"}, {"", "", ""}};
  for (std::size_t g = 0; g < places.size(); ++g) {
    EXPECT_EQ((std::vector<std::string>{table[g].at("chrom"), table[g].at("start"), table[g].at("end")}), places[g])
        << table[g].at("gene");
  }
  const auto json = nlohmann::json::parse(ReadFile(folder / "one.json"));
  // The record keeps the path as given and a SHA-256 digest, which is 64 hexadecimal digits. Only
  // its length is checked, because the path of the temporary folder is the one that matters for
  // the other comparison.
  EXPECT_EQ(json["settings"]["place_file"]["path"], folder / "genes.bed");
  EXPECT_EQ(json["settings"]["place_file"]["sha256"].get<std::string>().size(), 64U);

  std::vector<std::string> merge = {"merge"};
  for (const std::string k : {"1", "2"}) {
    merge.push_back(folder / ("shard." + k + ".json"));
    const auto shard = Halvorn(args({"--shard", k + "/2", "--json", merge.back()}), TestHost(folder));
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  // Unlike the test above, this merge also writes JSON, to show that the record of the place file
  // passes through the shards.
  merge.insert(merge.end(), {"--table", folder / "merged.tsv", "--json", folder / "merged.json"});
  const auto merged = Halvorn(merge, TestHost(folder));
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(ReadFile(folder / "merged.tsv"), ReadFile(folder / "one.tsv"));
  auto mergedJson = nlohmann::json::parse(ReadFile(folder / "merged.json"));
  auto wholeJson = json;
  // The command line is the one entry allowed to differ, since one file was written by `scan` and
  // the other by `merge`.
  mergedJson.erase("command_line");
  wholeJson.erase("command_line");
  EXPECT_EQ(mergedJson, wholeJson);

  WriteFile(folder / "twice.bed", "chr3\t99\t500\talpha\nchr4\t99\t500\talpha\n");
  // The list puts alpha on chr9, and genes.bed puts it on chr3, so using both gives the gene two
  // different places.
  WriteFile(folder / "list", folder / "alpha.fa" + "\talpha\tchr9\t1\t400\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refusals[] = {
      {{"scan", folder / "alpha.fa", "--feature", "CDS", "--outgroup", "out", "--recombination", "0", "--replicates",
        "20", "--table", folder / "x.tsv"},
       "--feature needs --genes"},
      {{"scan", folder / "alpha.fa", "--genes", folder / "none.bed", "--outgroup", "out", "--recombination", "0",
        "--replicates", "20", "--table", folder / "x.tsv"},
       "does not exist"},
      {{"scan", folder / "alpha.fa", "--genes", folder / "twice.bed", "--outgroup", "out", "--recombination", "0",
        "--replicates", "20", "--table", folder / "x.tsv"},
       "gives gene 'alpha' two places, chr3:100-500 and chr4:100-500"},
      {{"scan", "--alignment-list", folder / "list", "--genes", folder / "genes.bed", "--outgroup", "out",
        "--recombination", "0", "--replicates", "20", "--table", folder / "x.tsv"},
       "the alignment list at chr9:1-400; give each gene one place"},
  };
  // All the refusals name the same table. Each must end with status 2, and the check after the
  // loop then shows that none of them wrote it.
  for (const auto& refusal : refusals) {
    const auto run = Halvorn(refusal.args, TestHost(folder));
    EXPECT_EQ(run.status, 2) << refusal.message;
    EXPECT_NE(run.err.find(refusal.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "x.tsv"));
}

// A selection that misses in every file, or genes none of which can be
// tested: the scan fails (217), writes nothing, and names what missed with
// the sequences of the first file.
TEST(ScanCommand, AScanThatCanTestNoGeneFailsAndSaysWhy) {
  TempFolder folder;
  WriteGenes(folder);
  WriteFile(folder / "nopoly.fa", MakeAlignment(300, {}, Spread(5, 10, 40)));
  const std::vector<std::string> genes = {"alpha.fa", "beta.fa", "gamma.fa", "delta.fa"};
  // `message` holds several pieces because they are searched for one by one, leaving the wording
  // between them free. The pattern OUT fails although the sequence is named out, so matching
  // respects case.
  const struct {
    std::vector<std::string> inputs;
    std::vector<std::string> selection;
    std::vector<std::string> message;
  } cases[] = {
      {genes, {"--outgroup", "outt"}, {"--outgroup outt names no sequence in any of the 4 files", "in the first, "}},
      {genes,
       {"--outgroup", "outt", "--null-model", "classic"},
       {"(4 missing outgroup)", "--outgroup outt names no sequence"}},
      {genes, {"--outgroup-match", "OUT"}, {"--outgroup-match OUT is part of no sequence name in any of the 4 files"}},
      {genes,
       {"--outgroup", "out", "--ingroup-match", "inn"},
       {"--ingroup-match inn picks fewer than 2 ingroup sequences in any of the 4 files"}},
      {{"nopoly.fa"},
       {"--outgroup", "out"},
       {"no gene of the 1 can be tested (1 no polymorphism). Nothing was written"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"scan"};
    for (const std::string& input : c.inputs) args.push_back(folder / input);
    args.insert(args.end(), c.selection.begin(), c.selection.end());
    // The strings are built explicitly because a braced list in a range-based for needs one
    // element type, and the paths are std::string. The settings are valid, so the failure can only
    // come from the selection or the genes.
    for (const std::string& more :
         {std::string("--recombination"), std::string("0"), std::string("--replicates"), std::string("10"),
          std::string("--seed"), std::string("1"), std::string("--quiet"), std::string("--table"), folder / "t.tsv",
          std::string("--json"), folder / "t.json"}) {
      args.push_back(more);
    }
    const auto scan = Halvorn(args, TestHost(folder));
    // The status is 217 and not the 2 of a usage error: the options are well formed, and only the
    // contents of the files show that nothing can be tested.
    EXPECT_EQ(scan.status, 217) << c.selection.front() << ": " << scan.err;
    for (const std::string& part : c.message) EXPECT_NE(scan.err.find(part), std::string::npos) << scan.err;
    // The cases over several files fail by their selection, where the names present help to
    // correct the option. The single file selects properly and fails for want of polymorphism, so
    // no list of names is asked of it.
    if (c.inputs.size() > 1) {
      // The first file's sequences are listed: "out" and the ingroup's names.
      EXPECT_NE(scan.err.find("sequences are out, in0, in1"), std::string::npos) << scan.err;
    }
    // With no testable gene there is nothing to pool, so the message must not speak of a
    // divergence time, even under the default model.
    EXPECT_EQ(scan.err.find("divergence time"), std::string::npos) << scan.err;
    for (const char* name : {"t.tsv", "t.json", "t.tsv.journal"}) {
      EXPECT_FALSE(std::filesystem::exists(folder / name)) << name << " after " << c.selection.front();
    }
  }
}

// `halvorn run --alignment` takes the scan's selection options: the same
// sequences picked by name or by the text in their names give the same report.
TEST(ScanCommand, RunTakesTheScansSelectionOptions) {
  TempFolder folder;
  WriteGenes(folder);
  // `other` contains neither `ou` nor `in`, so neither text picks it up by accident. It is 400
  // columns long, as alpha's sequences are, to keep the alignment valid.
  WriteFile(folder / "extra.fa", ReadFile(folder / "alpha.fa") + ">other\n" + std::string(400, 'A') +
                                     "\n");  // a sequence neither selection wants
  // Runs one selection with everything else fixed, the seed included, so two reports can differ
  // only through the sequences chosen.
  const auto run = [&](std::vector<std::string> selection, const std::string& report) {
    std::vector<std::string> args = {"run", "--alignment", folder / "extra.fa"};
    args.insert(args.end(), selection.begin(), selection.end());
    for (const std::string& more :
         {std::string("--recombination"), std::string("0,4"), std::string("--replicates"), std::string("20"),
          std::string("--seed"), std::string("5"), std::string("--quiet"), std::string("--output"), folder / report}) {
      args.push_back(more);
    }
    return Halvorn(args, TestHost(folder));
  };
  const auto byName = run({"--outgroup", "out", "--ingroup", "in0,in1,in2,in3,in4,in5"}, "names.txt");
  ASSERT_EQ(byName.status, 0) << byName.err;
  const auto byMatch = run({"--outgroup-match", "ou", "--ingroup-match", "in"}, "match.txt");
  ASSERT_EQ(byMatch.status, 0) << byMatch.err;
  // Equal reports mean the same sequences were picked, and also that the report does not mention
  // how they were picked.
  EXPECT_EQ(ReadFile(folder / "match.txt"), ReadFile(folder / "names.txt"));

  // The first two selections find nothing and the last two contradict themselves. The count of 8
  // in the first message is the outgroup, six ingroup sequences and the added `other`.
  const struct {
    std::vector<std::string> selection;
    std::string message;
  } refused[] = {
      {{"--outgroup-match", "xyz"},
       "--outgroup-match xyz is part of no sequence name in the alignment; its 8 sequences"},
      {{"--outgroup", "out", "--ingroup-match", "zz"}, "--ingroup-match zz is part of no sequence name besides"},
      {{"--outgroup", "out", "--outgroup-match", "ou"}, "give exactly one of --outgroup NAME and --outgroup-match"},
      {{"--outgroup", "out", "--ingroup", "in0,in1", "--ingroup-match", "in"}, "exclude each other"},
  };
  for (const auto& c : refused) {
    const auto result = run(c.selection, "refused.txt");
    // A selection that misses is status 2 here, whereas a scan in which every file misses ends
    // with 217.
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "refused.txt")) << c.message;
  }
}

// Covers --outgroup-all from three sides: its two columns come after those of a plain scan, each
// row can be reproduced by `halvorn run`, and options that do not go with it are refused.
TEST(ScanCommand, OutgroupAllAppendsItsColumnsAndEachRowIsTheRunOfItsGene) {
  TempFolder folder;
  WriteGenes(folder);
  // alpha's outgroup species sampled twice: out2 lacks out's difference at
  // column 21 (a fixed difference of out alone), so the species is
  // polymorphic there; beta keeps its one outgroup sequence.
  std::string alpha = ReadFile(folder / "alpha.fa");
  // Skips the five characters of the first header and takes the 400 bases of the outgroup, as
  // MakeAlignment lays them out.
  std::string out2 = alpha.substr(5, 400);
  // Column 21 is the first of alpha's fixed differences and not among its polymorphisms, so in0
  // has the ancestral base there. Copying it makes out and out2 differ in this one column.
  out2[21] = alpha[alpha.find(">in0\n") + 5 + 21];
  WriteFile(folder / "alpha.fa", alpha + ">out2\n" + out2 + "\n");
  // Only the option's name is replaced; its value `out` stays behind it and now matches out2 as
  // well. The result of the search is used unchecked, so `args` must contain --outgroup, as those
  // from ScanArgs do.
  const auto selection = [](std::vector<std::string> args) {
    *(std::find(args.begin(), args.end(), "--outgroup")) = "--outgroup-match";
    return args;
  };
  const auto plain = Halvorn(selection(ScanArgs(folder, {"alpha.fa", "beta.fa"}, "plain.tsv")), TestHost(folder));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string plainHeader = ReadFile(folder / "plain.tsv").substr(0, ReadFile(folder / "plain.tsv").find('\n'));
  // Without --outgroup-all the header ends at the places, even though two sequences of alpha match
  // the text.
  EXPECT_TRUE(plainHeader.ends_with("\tselected_outgroup\tselected_ingroup\tchrom\tstart\tend")) << plainHeader;

  const auto all = Halvorn(selection(ScanArgs(folder, {"alpha.fa", "beta.fa"}, "all.tsv",
                                              {"--outgroup-all", "--json", folder / "all.json"})),
                           TestHost(folder));
  ASSERT_EQ(all.status, 0) << all.err;
  const std::string text = ReadFile(folder / "all.tsv");
  const std::string header = text.substr(0, text.find('\n'));
  // The two columns are appended at the very end, so the position of every earlier column is the
  // same with and without the option.
  EXPECT_EQ(header, plainHeader + "\toutgroup_sequences\toutgroup_polymorphisms");
  const Table table = ParseTable(text);
  ASSERT_EQ(table.size(), 2U);
  // Two sequences and one polymorphic column, the altered column 21. The ingroup count stays at
  // six, so the second outgroup sequence was not taken for an ingroup member. beta, with a single
  // outgroup sequence, cannot vary there and shows 1 and 0.
  EXPECT_EQ(table[0].at("outgroup_sequences"), "2");
  EXPECT_EQ(table[0].at("outgroup_polymorphisms"), "1");
  EXPECT_EQ(table[0].at("sequences"), "6");  // out2 is not in the ingroup
  EXPECT_EQ(table[1].at("outgroup_sequences"), "1");
  EXPECT_EQ(table[1].at("outgroup_polymorphisms"), "0");
  const auto json = nlohmann::json::parse(ReadFile(folder / "all.json"));
  EXPECT_EQ(json["settings"]["outgroup_all"], true);
  EXPECT_EQ(json["genes"][0]["outgroup_sequences"], 2);
  EXPECT_EQ(json["genes"][0]["outgroup_polymorphisms"], 1);

  // A row is `halvorn run --outgroup-all` with its seed and split.
  for (const auto& row : table) {
    SCOPED_TRACE(row.at("gene"));
    // The row's seed and split are passed on, with the recombination values and replicates of
    // ScanArgs, so the same simulations must give the same counts.
    const auto run = Halvorn({"run",
                              "--alignment",
                              row.at("source"),
                              "--outgroup-match",
                              "out",
                              "--outgroup-all",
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
                              folder / (row.at("gene") + ".json"),
                              "--quiet"},
                             TestHost(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto record = nlohmann::json::parse(ReadFile(folder / (row.at("gene") + ".json")));
    for (int r = 1; r <= 2; ++r) {
      const auto& k = record["results"][static_cast<std::size_t>(r - 1)]["counts"];
      for (const char* test : {"max_g", "runs", "ks", "avg_g"}) {
        // Counts are compared as the table prints them, with NA standing for null, for both
        // recombination values.
        const std::string expected = k[test].is_null() ? "NA" : std::to_string(k[test].get<long>());
        EXPECT_EQ(row.at("r" + std::to_string(r) + "_k_" + test), expected) << test;
      }
    }
  }

  const struct {
    std::vector<std::string> more;
    std::string message;
  } refused[] = {
      {{"--outgroup-all", "--null-model", "classic"}, "--outgroup-all takes the coalescent null model"},
  };
  for (const auto& c : refused) {
    const auto result = Halvorn(selection(ScanArgs(folder, {"alpha.fa"}, "refused.tsv", c.more)), TestHost(folder));
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Here `selection` is left out on purpose: an exact name picks one sequence, so the message must
  // point to the option that can pick several. This attempt and those in the loop share one table
  // name, and the last check covers them all.
  const auto byName = Halvorn(ScanArgs(folder, {"alpha.fa"}, "refused.tsv", {"--outgroup-all"}), TestHost(folder));
  EXPECT_EQ(byName.status, 2);
  EXPECT_NE(byName.err.find("give --outgroup-match TEXT in place of --outgroup NAME"), std::string::npos) << byName.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "refused.tsv"));
}

// Faults that show before any gene is run: each case has one thing wrong and must end with status
// 2, a message naming it and no output.
TEST(ScanCommand, RefusesBeforeAnyFile) {
  TempFolder folder;
  WriteGenes(folder);
  WriteFile(folder / "copy.fa", ReadFile(folder / "alpha.fa"));
  std::filesystem::create_directory(folder / "sub");
  // The same file name in two folders: a gene is named after its file without folder or extension,
  // so both would be alpha, and rows, seeds and reports that go by name could not be told apart.
  WriteFile(folder / "sub/alpha.fa", ReadFile(folder / "alpha.fa"));
  WriteFile(folder / "exists.tsv", "old");
  // Each case leaves out one required option or gives one bad value, and `message` is the part of
  // the error that names it. The last asks to resume where no scan was ever stopped, so there is
  // no journal.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {ScanArgs(folder, {"alpha.fa"}, "exists.tsv"), "--force"},
      {{"scan", folder / "alpha.fa", "--recombination", "0", "--replicates", "5", "--table", folder / "t.tsv"},
       "--outgroup"},
      {{"scan", folder / "alpha.fa", "--outgroup", "out", "--replicates", "5", "--table", folder / "t.tsv"},
       "--recombination"},
      {{"scan", folder / "alpha.fa", "--outgroup", "out", "--recombination", "0", "--replicates", "0", "--table",
        folder / "t.tsv"},
       "--replicates got '0'"},
      {{"scan", folder / "alpha.fa", "--outgroup", "out", "--recombination-per-site", "-1", "--replicates", "5",
        "--table", folder / "t.tsv"},
       "--recombination-per-site got '-1'"},
      {{"scan", folder / "alpha.fa", folder / "sub/alpha.fa", "--outgroup", "out", "--recombination", "0",
        "--replicates", "5", "--table", folder / "t.tsv"},
       "two inputs are both named gene 'alpha'"},
      {{"scan", folder / "alpha.fa", "--outgroup", "out", "--recombination", "0", "--replicates", "5"}, "--table"},
      {{"scan", folder / "alpha.fa", "--outgroup", "out", "--recombination", "0", "--replicates", "5", "--table",
        folder / "t.tsv", "--resume"},
       "journal"},
  };
  for (const auto& c : cases) {
    const auto result = Halvorn(c.args, TestHost(folder));
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "t.tsv"));
  // A refusal for lack of --force must leave the existing table exactly as it was, so its content
  // is checked and not just its presence.
  EXPECT_EQ(ReadFile(folder / "exists.tsv"), "old");
}

}  // namespace
}  // namespace halvorn
