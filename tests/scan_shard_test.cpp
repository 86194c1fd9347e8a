// Scans split into shards (scan --shard K/N) and joined by `halvorn merge`:
// the same outputs as the scan run whole, and the sets of shards the merge refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// The example folder holds seven genes, and the expected shard contents below depend on that
// number.
const std::string kGenes = std::string(HALVORN_EXAMPLES_DIR) + "/scan";

// The fixed settings make separate runs comparable. Replicates and seed are parameters so that a
// test can build shards of a different scan, and the extra options go at the end.
std::vector<std::string> ScanArgs(const std::string& genes, std::vector<std::string> more,
                                  const std::string& replicates = "30", const std::string& seed = "5") {
  std::vector<std::string> args = {"scan",         genes,      "--outgroup", "sp2_out", "--recombination", "0,3",
                                   "--replicates", replicates, "--seed",     seed,      "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Runs shards N, N-1, ..., 1 of the scan into folder/prefix.K.json; returns their paths in order 1..N.
std::vector<std::string> RunShards(const TempFolder& folder, std::size_t n, const std::string& prefix,
                                   const std::string& genes = kGenes, const std::string& replicates = "30",
                                   const std::string& seed = "5") {
  std::vector<std::string> paths(n);
  // Counting down means no shard can depend on an earlier one having run. The index is unsigned,
  // and the loop ends when it reaches 0.
  for (std::size_t k = n; k >= 1; --k) {
    paths[k - 1] = folder / (prefix + "." + std::to_string(k) + ".json");
    const auto run =
        Halvorn(ScanArgs(genes, {"--shard", std::to_string(k) + "/" + std::to_string(n), "--json", paths[k - 1]},
                         replicates, seed),
                TestHost(folder));
    // EXPECT rather than ASSERT, because the fatal form can't be used in a function that returns a
    // value.
    EXPECT_EQ(run.status, 0) << run.err;
  }
  return paths;
}

// A scan and a merge are started with different arguments, so their JSON can match only without
// this key. The ordered type keeps the keys as written, so a change in their order still shows;
// the plain type would sort them.
std::string WithoutCommandLine(const std::string& text) {
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  json.erase("command_line");
  return json.dump(2);
}

TEST(ScanShard, MergedShardsGiveTheTableAndJsonOfTheWholeScan) {
  TempFolder folder;
  const auto whole =
      Halvorn(ScanArgs(kGenes, {"--table", folder / "one.tsv", "--json", folder / "one.json"}), TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string table = ReadFile(folder / "one.tsv");
  const std::string json = ReadFile(folder / "one.json");
  // 7 genes: one shard, a few, and more shards than genes (empty shards).
  for (const std::size_t n : {1U, 2U, 3U, 10U}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string prefix = "shard" + std::to_string(n);
    std::vector<std::string> shards = RunShards(folder, n, prefix);
    // Hands the shards over out of order: for N = 3 the rotation is by one and gives 2, 3, 1; for
    // N = 10 it gives 6 to 10, then 1 to 5. The merge has to put the genes back in place by
    // itself.
    std::rotate(shards.begin(), shards.begin() + static_cast<std::ptrdiff_t>(n / 2), shards.end());
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), shards.begin(), shards.end());
    for (const std::string& more :
         std::vector<std::string>{"--table", folder / (prefix + ".tsv"), "--json", folder / (prefix + ".json")}) {
      args.push_back(more);
    }
    const auto merge = Halvorn(args, TestHost(folder));
    ASSERT_EQ(merge.status, 0) << merge.err;
    // The tables are compared byte for byte, with nothing left out.
    EXPECT_EQ(ReadFile(folder / (prefix + ".tsv")), table);
    EXPECT_EQ(WithoutCommandLine(ReadFile(folder / (prefix + ".json"))), WithoutCommandLine(json));
  }
  // A shard holds its genes, with their place in the whole scan, and every input.
  const auto shard = nlohmann::json::parse(ReadFile(folder / "shard3.2.json"));
  // The gene count is that of the whole scan, not of this shard.
  EXPECT_EQ(shard["shard"], (nlohmann::json{{"k", 2}, {"n", 3}, {"genes", 7}}));
  EXPECT_EQ(shard["inputs"].size(), 7U);
  // Genes are dealt out in turn, not in blocks: shard 2 of 3 takes indexes 1 and 4, and the next
  // would be 7, past the last index 6.
  ASSERT_EQ(shard["genes"].size(), 2U);
  EXPECT_EQ(shard["genes"][0]["index"], 1);
  EXPECT_EQ(shard["genes"][1]["index"], 4);
  EXPECT_FALSE(shard["genes"][0].contains("q"));
}

// A scan under a species history splits and merges as any other: the
// shards carry the history, the merged table says coalescent+demography.
TEST(ScanShard, ShardsUnderASpeciesHistoryMergeToTheWholeScan) {
  TempFolder folder;
  // The whole scan and both shards get the same history. The merge below is not given the option,
  // so it can know the history only from the shards.
  const std::vector<std::string> history = {"--demography", std::string(HALVORN_EXAMPLES_DIR) + "/bottleneck.yaml"};
  std::vector<std::string> wholeOptions = {"--table", folder / "one.tsv", "--json", folder / "one.json"};
  wholeOptions.insert(wholeOptions.end(), history.begin(), history.end());
  const auto whole = Halvorn(ScanArgs(kGenes, wholeOptions), TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<std::string> args = {"merge"};
  for (const std::string k : {"1", "2"}) {
    std::vector<std::string> options = {"--shard", k + "/2", "--json", folder / ("shard" + k + ".json")};
    options.insert(options.end(), history.begin(), history.end());
    const auto shard = Halvorn(ScanArgs(kGenes, options), TestHost(folder));
    ASSERT_EQ(shard.status, 0) << shard.err;
    args.push_back(folder / ("shard" + k + ".json"));
  }
  for (const std::string& more :
       std::vector<std::string>{"--table", folder / "merged.tsv", "--json", folder / "merged.json"}) {
    args.push_back(more);
  }
  const auto merge = Halvorn(args, TestHost(folder));
  ASSERT_EQ(merge.status, 0) << merge.err;
  const std::string table = ReadFile(folder / "one.tsv");
  // Makes sure the history reached the table. Without this, two tables that both ignored it would
  // still compare equal.
  EXPECT_NE(table.find("coalescent+demography"), std::string::npos);
  EXPECT_EQ(ReadFile(folder / "merged.tsv"), table);
  EXPECT_EQ(WithoutCommandLine(ReadFile(folder / "merged.json")), WithoutCommandLine(ReadFile(folder / "one.json")));
}

// The page with its Command row (the scan's or the merge's command line) left out.
std::string WithoutCommandRow(const std::string& html) {
  const std::string row = "<tr><th scope=\"row\">Command</th>";
  const std::size_t at = html.find(row);
  // A page without the row comes back unchanged, which lets a caller find out whether anything was
  // removed.
  if (at == std::string::npos) return html;
  // Cuts from the start of the row through the next newline, so the whole row has to sit on one
  // line of the page.
  return html.substr(0, at) + html.substr(html.find('\n', at) + 1);
}

// Maps each file name to its bytes, so comparing two maps checks both which files exist and what
// they hold. The map sorts by name, which removes the unspecified order of directory listing.
// Subfolders are not entered.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    files[item.path().filename().string()] = ReadFile(item.path());
  }
  return files;
}

TEST(ScanShard, MergedShardsGiveThePageAndFiguresOfTheWholeScan) {
  TempFolder folder;
  // The format is part of every output name, so the second pass can't pick up files of the first.
  for (const std::string format : {"svg", "pdf"}) {
    SCOPED_TRACE(format);
    // Goes to the scan and to the merge alike, since these options decide which figures are drawn
    // and in what format.
    const std::vector<std::string> page = {"--figure-test", "all", "--figure-format", format};
    std::vector<std::string> whole = {
        "--table", folder / (format + ".tsv"), "--html", folder / (format + ".html"), "--figures-dir", folder / format};
    whole.insert(whole.end(), page.begin(), page.end());
    const auto scan = Halvorn(ScanArgs(kGenes, whole), TestHost(folder));
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::vector<std::string> args = {"merge"};
    // The shards run without any page or figure options; those are given only when merging.
    for (const std::string& path : RunShards(folder, 3, format + "-shard")) args.push_back(path);
    args.insert(args.end(),
                {"--html", folder / (format + "-merged.html"), "--figures-dir", folder / (format + "-merged")});
    args.insert(args.end(), page.begin(), page.end());
    const auto merge = Halvorn(args, TestHost(folder));
    ASSERT_EQ(merge.status, 0) << merge.err;
    const std::string html = ReadFile(folder / (format + ".html"));
    // Guards the comparison that follows: if the row's markup changed, nothing would be removed
    // and the pages would differ for a misleading reason.
    ASSERT_NE(WithoutCommandRow(html), html);
    EXPECT_EQ(WithoutCommandRow(ReadFile(folder / (format + "-merged.html"))), WithoutCommandRow(html));
    const auto figures = FolderFiles(folder / format);
    EXPECT_GT(figures.size(), 3U);  // the genome figures and some genes'
    EXPECT_EQ(FolderFiles(folder / (format + "-merged")), figures);
  }
}

TEST(ScanShard, MergeRefusesAPageWhenAnInputChanged) {
  // The page runs genes again from the inputs; the table needs only the shards.
  TempFolder folder;
  const std::filesystem::path genes(folder / "genes");
  // Works on a copy, because the test changes a gene file and the examples are shared with the
  // other tests.
  std::filesystem::copy(kGenes, genes);
  std::vector<std::string> args = {"merge"};
  // The shards have to be made before the file is changed, so that they record the old input.
  for (const std::string& path : RunShards(folder, 2, "shard", genes.string())) args.push_back(path);
  // A newline at the end leaves the sequences as they were but changes the file's bytes, and that
  // is enough to be refused.
  WriteFile(genes / "adh.fa", ReadFile(genes / "adh.fa") + "\n");
  std::vector<std::string> page = args;
  page.insert(page.end(), {"--table", folder / "page.tsv", "--html", folder / "page.html"});
  const auto refused = Halvorn(page, TestHost(folder));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("adh.fa is not the file the shards read"), std::string::npos) << refused.err;
  // The table could have been made from the shards alone, yet it is not written either: a refused
  // merge leaves no partial set of outputs.
  EXPECT_FALSE(std::filesystem::exists(folder / "page.tsv"));
  EXPECT_FALSE(std::filesystem::exists(folder / "page.html"));
  // Still the same shards and the same changed input; without the page the merge succeeds.
  args.insert(args.end(), {"--table", folder / "table.tsv"});
  const auto table = Halvorn(args, TestHost(folder));
  EXPECT_EQ(table.status, 0) << table.err;
}

TEST(ScanShard, ShardsShareAReportsFolderEachWritingItsOwnGenes) {
  TempFolder folder;
  // The reference: the table and the reports folder of a scan run whole.
  ASSERT_EQ(
      Halvorn(ScanArgs(kGenes, {"--table", folder / "one.tsv", "--reports-dir", folder / "one"}), TestHost(folder))
          .status,
      0);
  // Shard 2 runs after shard 1 filled the folder, and writes only its genes'.
  std::vector<std::string> args = {"merge"};
  for (const std::size_t k : {1U, 2U}) {
    const std::string shard = folder / ("shard." + std::to_string(k) + ".json");
    const auto run = Halvorn(
        ScanArgs(kGenes, {"--shard", std::to_string(k) + "/2", "--json", shard, "--reports-dir", folder / "shared"}),
        TestHost(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    // After the first shard the folder must hold fewer files than the whole scan's. Otherwise
    // shard 1 would have written reports for genes that are not its own, and the final comparison
    // would not show it.
    if (k == 1) {
      EXPECT_LT(FolderFiles(folder / "shared").size(), FolderFiles(folder / "one").size());
    }
    args.push_back(shard);
  }
  // Equal names and bytes mean that shard 2 added its reports and left those of shard 1 as they
  // were.
  EXPECT_EQ(FolderFiles(folder / "shared"), FolderFiles(folder / "one"));
  // The merge reads the shards alone.
  std::filesystem::remove_all(folder / "shared");
  // The shared reports are gone by now, so a merge that needed them would fail here.
  args.insert(args.end(), {"--table", folder / "merged.tsv"});
  ASSERT_EQ(Halvorn(args, TestHost(folder)).status, 0);
  EXPECT_EQ(ReadFile(folder / "merged.tsv"), ReadFile(folder / "one.tsv"));
}

TEST(ScanShard, MergedVcfShardsGiveTheWholeScansTableJsonAndPage) {
  // The merge keeps the VCF's settings, and reads the VCF again for the page.
  // Two genes of three diploid samples and "out": P where a is heterozygous,
  // F where the ingroup is all ALT.
  TempFolder folder;
  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=1000>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\tout\n";
  // The first nine positions fall in gene one (1 to 60) and the other seven in gene two (101 to
  // 160).
  for (const int p : {5, 10, 15, 25, 30, 35, 45, 50, 55, 103, 108, 113, 127, 135, 141, 150}) {
    // Multiples of ten and positions 126 to 144 are fixed differences: 10, 30 and 50 in gene one;
    // 127, 135, 141 and 150 in gene two. The rest are polymorphic, for example 5 in gene one and
    // 103 in gene two.
    vcf += "chr1\t" + std::to_string(p) + "\t.\tA\tC\t50\tPASS\t.\tGT\t" +
           (p % 10 == 0 || (p > 125 && p < 145) ? "1/1\t1/1\t1/1\t0/0\n" : "0/1\t0/0\t0/1\t0/0\n");
  }
  WriteFile(folder / "calls.vcf", vcf);
  // BED starts count from 0 and ends are not included, so 100 to 160 is the place 101 to 160 that
  // the merged table shows.
  WriteFile(folder / "genes.bed", "chr1\t0\t60\tone\nchr1\t100\t160\ttwo\n");
  // The whole scan and the shards share these arguments, so they differ only in shard and output
  // options.
  const auto args = [&folder](std::vector<std::string> more) {
    std::vector<std::string> scan = {"scan",
                                     "--vcf",
                                     folder / "calls.vcf",
                                     "--genes",
                                     folder / "genes.bed",
                                     "--outgroup",
                                     "out",
                                     "--variants-only",
                                     "--recombination",
                                     "0,4",
                                     "--replicates",
                                     "40",
                                     "--seed",
                                     "5",
                                     "--quiet"};
    scan.insert(scan.end(), more.begin(), more.end());
    return scan;
  };
  const auto whole =
      Halvorn(args({"--table", folder / "one.tsv", "--json", folder / "one.json", "--html", folder / "one.html"}),
              TestHost(folder));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<std::string> merge = {"merge"};
  for (const std::string k : {"1", "2"}) {
    // The path is stored first and then read back as the shard's output, so the merge gets exactly
    // the file the shard wrote.
    merge.push_back(folder / ("vcf." + k + ".json"));
    const auto shard = Halvorn(args({"--shard", k + "/2", "--json", merge.back()}), TestHost(folder));
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  // Neither the VCF nor the gene file is named here; the merge has to find them through the
  // shards.
  merge.insert(merge.end(),
               {"--table", folder / "merged.tsv", "--json", folder / "merged.json", "--html", folder / "merged.html"});
  const auto merged = Halvorn(merge, TestHost(folder));
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(ReadFile(folder / "merged.tsv"), ReadFile(folder / "one.tsv"));
  // The genes' places came through the shards.
  EXPECT_NE(ReadFile(folder / "merged.tsv").find("\tchr1\t101\t160\n"), std::string::npos);
  EXPECT_EQ(WithoutCommandLine(ReadFile(folder / "merged.json")), WithoutCommandLine(ReadFile(folder / "one.json")));
  EXPECT_EQ(WithoutCommandRow(ReadFile(folder / "merged.html")), WithoutCommandRow(ReadFile(folder / "one.html")));
}

TEST(ScanShard, TwoRunsGiveTheSameBytes) {
  // The same command lines twice; the first run's files are moved aside.
  TempFolder folder;
  // Both passes write to these same paths. The JSON files record their command line, so different
  // paths would make them differ even if the results were equal.
  const std::vector<std::string> names = {"run.tsv",      "run.json",   "shard.1.json",
                                          "shard.2.json", "merged.tsv", "merged.json"};
  for (const std::string run : {"a", "b"}) {
    ASSERT_EQ(
        Halvorn(ScanArgs(kGenes, {"--table", folder / "run.tsv", "--json", folder / "run.json"}), TestHost(folder))
            .status,
        0);
    std::vector<std::string> args = {"merge"};
    for (const std::string& path : RunShards(folder, 2, "shard")) args.push_back(path);
    args.insert(args.end(), {"--table", folder / "merged.tsv", "--json", folder / "merged.json"});
    ASSERT_EQ(Halvorn(args, TestHost(folder)).status, 0);
    // Moving the files aside after each pass also means that the second starts with none of the
    // first one's outputs in place.
    std::filesystem::create_directory(folder / run);
    for (const std::string& name : names) std::filesystem::rename(folder / name, folder / (run + "/" + name));
  }
  // The JSON is compared whole, with its command line, unlike in the tests that set a scan against
  // a merge.
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(folder / ("a/" + name)), ReadFile(folder / ("b/" + name))) << name;
  }
}

TEST(ScanShard, MergeRefusesAnIncompleteDuplicatedOrForeignSet) {
  TempFolder folder;
  const std::vector<std::string> shards = RunShards(folder, 3, "good");
  // 31 replicates instead of 30, with the same genes and seed, so only the settings differ.
  const std::vector<std::string> moreReplicates = RunShards(folder, 3, "reps", kGenes, "31");
  const std::vector<std::string> otherSeed = RunShards(folder, 3, "seed", kGenes, "30", "6");
  // The same genes, one of them changed by a byte.
  const std::filesystem::path changed(folder / "changed");
  std::filesystem::copy(kGenes, changed);
  WriteFile(changed / "adh.fa", ReadFile(changed / "adh.fa") + "\n");
  const std::vector<std::string> otherInput = RunShards(folder, 3, "input", changed.string());
  // The copy has its own name, so the repeated shard can be recognised only by what the file says.
  std::filesystem::copy_file(shards[1], folder / "copy.json");
  // A fourth shard of four has a number that no set of three can hold, and its shard count differs
  // too.
  const std::vector<std::string> fourShards = RunShards(folder, 4, "four");
  WriteFile(folder / "table.tsv", "gene\tsource\n");

  // Each case gives the merge one wrong set. Every fragment in "said" must appear in the error, so
  // a refusal for another reason does not pass.
  const struct {
    const char* what;
    std::vector<std::string> shards;
    std::vector<std::string> said;
  } cases[] = {
      {"missing", {shards[2], shards[0]}, {"shard 2/3 is missing; every shard 1 to 3 is needed"}},
      {"duplicated", {shards[0], shards[1], folder / "copy.json", shards[2]}, {"shard 2/3 is given twice"}},
      {"other settings", {shards[0], moreReplicates[1], shards[2]}, {"another scan", "settings"}},
      {"other seed", {shards[0], otherSeed[1], shards[2]}, {"another scan", "seed"}},
      {"other input", {shards[0], shards[1], otherInput[2]}, {"another scan", "inputs"}},
      {"other N", {shards[0], shards[1], shards[2], fourShards[3]}, {"another scan", "shard count"}},
      {"not a shard", {shards[0], shards[1], shards[2], folder / "table.tsv"}, {"SHARD got"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), c.shards.begin(), c.shards.end());
    args.insert(args.end(), {"--table", folder / "merged.tsv", "--json", folder / "merged.json"});
    const auto merge = Halvorn(args, TestHost(folder));
    EXPECT_EQ(merge.status, 2);
    for (const std::string& words : c.said) EXPECT_NE(merge.err.find(words), std::string::npos) << merge.err;
    // All cases use the same two output names, so a file left by one case would also fail those
    // after it.
    EXPECT_FALSE(std::filesystem::exists(folder / "merged.tsv"));
    EXPECT_FALSE(std::filesystem::exists(folder / "merged.json"));
  }
}

TEST(ScanShard, BadShardsAndMissingInputsAreRefusedBeforeAnyWork) {
  TempFolder folder;
  // The shard texts cover a number below 1, one above N, a missing slash and an N that is no
  // number. Then come a shard asked for a table instead of JSON, and an input that does not exist.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {ScanArgs(kGenes, {"--shard", "0/3", "--json", folder / "s.json"}), "--shard got '0/3'"},
      {ScanArgs(kGenes, {"--shard", "4/3", "--json", folder / "s.json"}), "--shard got '4/3'"},
      {ScanArgs(kGenes, {"--shard", "3", "--json", folder / "s.json"}), "--shard got '3'"},
      {ScanArgs(kGenes, {"--shard", "1/x", "--json", folder / "s.json"}), "--shard got '1/x'"},
      {ScanArgs(kGenes, {"--shard", "1/3", "--table", folder / "s.json"}), "--json PATH alone"},
      {ScanArgs(folder / "none.fa", {"--table", folder / "s.json"}), "none.fa'; it takes an alignment file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const auto run = Halvorn(c.args, TestHost(folder));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // Every case names this path as its output, whether through --json or --table, so one check
    // covers them all.
    EXPECT_FALSE(std::filesystem::exists(folder / "s.json"));
  }
}

}  // namespace
}  // namespace halvorn
