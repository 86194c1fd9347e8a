// Records Halvorn reads back (scan journals, scan shards, run shards) and
// the gene names it writes into them: an edited, damaged or hostile record,
// or a name that is not UTF-8 text, is refused with a message, never
// trusted, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_harness.h"
#include "scan_harness.h"
#include "session_harness.h"

namespace halvorn {
namespace {

using nlohmann::ordered_json;
using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

const std::string kGenes = std::string(HALVORN_EXAMPLES_DIR) + "/scan";

// The replicate count of 20 is the upper limit for the counts the tests edit below, and the fixed
// seed makes the records the same from run to run. The extra arguments go at the end, after the
// shared ones.
std::vector<std::string> ScanArgs(std::vector<std::string> more) {
  std::vector<std::string> args = {"scan",         kGenes, "--outgroup", "sp2_out", "--recombination", "0,3",
                                   "--replicates", "20",   "--seed",     "5",       "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Nested(3) gives "[[[]]]". The brackets balance, so the text is well-formed JSON at any depth and
// nothing but its depth can be at fault.
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// getline drops the line ends and yields no empty last line for a text that ends with one, so the
// result holds just the records of a journal.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first gene of `genes` with results.
ordered_json& FirstTested(ordered_json& genes) {
  // The loop and the return both work by reference, so an edit made through the result changes the
  // caller's document. With a copy, the tests would write back an unchanged record.
  for (ordered_json& gene : genes) {
    if (gene.at("skipped").is_null()) return gene;
  }
  throw std::runtime_error("no tested gene");
}

// One scan is recorded as a shard, and each case spoils a single value in a fresh copy, writes it
// over the same file and merges it. The refusal must show in three ways: status 2, a message with
// the expected words, and no table left behind.
TEST(RecordsReadBack, AnEditedScanShardIsRefused) {
  TempFolder folder;
  const std::string shard = folder / "s.json";
  ASSERT_EQ(Halvorn(ScanArgs({"--shard", "1/1", "--json", shard}), TestHost(folder)).status, 0);
  // The parsed original is kept untouched and copied for each case, so the edits do not add up and
  // a refusal can be put down to the one value changed.
  const ordered_json original = ordered_json::parse(ReadFile(shard));
  struct Case {
    const char* what;
    std::function<void(ordered_json&)> edit;
    const char* expected;
  };
  // Gives the place of one count in the first tested gene by reference. at() throws if a key is
  // missing, so a change of the record's layout stops the test instead of quietly adding a new
  // key.
  const auto k = [](ordered_json& json) -> ordered_json& {
    return FirstTested(json.at("genes")).at("parameters").at(0).at("k").at("runs");
  };
  // The counts are tried on both sides of the allowed range: -7 is below 0, and 1000000 is above
  // the 20 replicates of the scan. The value 2.5 is a JSON number too but not a whole one, and it
  // has its own message.
  const std::vector<Case> cases = {
      {"k -7", [&](ordered_json& json) { k(json) = -7; }, "outside 0 to B"},
      {"k 1e6", [&](ordered_json& json) { k(json) = 1000000; }, "outside 0 to B"},
      {"k fraction", [&](ordered_json& json) { k(json) = 2.5; }, "damaged"},
      {"gene seed", [](ordered_json& json) { FirstTested(json.at("genes")).at("seed") = 12345; }, "seed"},
      {"replicates", [](ordered_json& json) { FirstTested(json.at("genes")).at("replicates") = 5; }, "replicates"},
      {"seed text", [](ordered_json& json) { json.at("seed") = "x"; }, "seed"},
      {"seed 1e20", [](ordered_json& json) { json.at("seed") = 1e20; }, "seed"},
      {"deep", [](ordered_json& json) { json.at("genes").at(0).at("skip_detail") = "@DEEP@"; }, "nested"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ordered_json json = original;
    c.edit(json);
    std::string text = json.dump(2);
    // The placeholder is swapped in the finished text, so the test itself never builds or dumps a
    // value 100000 levels deep. The 8 characters replaced are the six of @DEEP@ and its two
    // quotes, which leaves a bare array in place of a string.
    if (const std::size_t at = text.find("\"@DEEP@\""); at != std::string::npos) {
      text.replace(at, 8, Nested(100000));
    }
    WriteFile(shard, text);
    const auto merge = Halvorn({"merge", shard, "--table", folder / "t.tsv"}, TestHost(folder));
    EXPECT_EQ(merge.status, 2) << merge.err;
    EXPECT_NE(merge.err.find(c.expected), std::string::npos) << merge.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "t.tsv"));
  }
}

TEST(RecordsReadBack, AnEditedJournalIsRefusedByResume) {
  TempFolder folder;
  std::vector<std::string> args = ScanArgs({"--table", folder / "t.tsv", "--threads", "1"});
  const auto stopped = test_support::ScanStoppedAfter(args, TestHost(folder), 3);
  // Status 130 follows the shell's convention for a program ended by an interrupt: 128 plus signal
  // number 2.
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  const std::string journal = folder / "t.tsv.journal";
  const std::vector<std::string> lines = Lines(ReadFile(journal));
  // The cases need the first line and at least one gene's line after it; a shorter journal would
  // make the indexing below run past the end.
  ASSERT_GE(lines.size(), 3U);
  args.emplace_back("--resume");
  // Without --seed the scan takes its seed from the journal's first line.
  args.erase(std::find(args.begin(), args.end(), "--seed"), std::find(args.begin(), args.end(), "--seed") + 2);

  struct Case {
    const char* what;
    std::size_t line;  // 0: the first line
    std::function<void(ordered_json&)> edit;
    const char* expected;
  };
  // In the journal each line after the first is one gene by itself, so the path starts at the gene
  // and not at a list of genes as in the shard.
  const auto k = [](ordered_json& gene) -> ordered_json& { return gene.at("parameters").at(0).at("k").at("ks"); };
  std::size_t tested = 0;
  for (std::size_t i = 1; i < lines.size() && tested == 0; ++i) {
    if (ordered_json::parse(lines[i]).at("skipped").is_null()) tested = i;
  }
  ASSERT_NE(tested, 0U);
  const std::vector<Case> cases = {
      {"seed text", 0, [](ordered_json& json) { json["seed"] = "x"; }, "not the journal"},
      {"seed null", 0, [](ordered_json& json) { json["seed"] = nullptr; }, "not the journal"},
      {"seed array", 0, [](ordered_json& json) { json["seed"] = {1}; }, "not the journal"},
      {"seed 1e20", 0, [](ordered_json& json) { json["seed"] = 1e20; }, "not the journal"},
      {"k -7", tested, [&](ordered_json& gene) { k(gene) = -7; }, "outside 0 to B"},
      {"k 1e6", tested, [&](ordered_json& gene) { k(gene) = 1000000; }, "outside 0 to B"},
      {"gene seed", tested, [](ordered_json& gene) { gene["seed"] = 1; }, "seed"},
      {"deep", tested, [](ordered_json& gene) { gene["skip_detail"] = "@DEEP@"; }, "not a gene's outcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> edited = lines;
    ordered_json json = ordered_json::parse(edited[c.line]);
    c.edit(json);
    // dump() without an indent keeps the record on one line. The journal is read line by line, so
    // an indented record would be refused for its line breaks and not for the edit.
    edited[c.line] = json.dump();
    if (const std::size_t at = edited[c.line].find("\"@DEEP@\""); at != std::string::npos) {
      edited[c.line].replace(at, 8, Nested(100000));
    }
    std::string text;
    for (const std::string& line : edited) text += line + "\n";
    // The journal is written anew for each case from the lines saved at the start, so nothing an
    // earlier resume may have done to the file carries over.
    WriteFile(journal, text);
    const auto resumed = Halvorn(args, TestHost(folder));
    EXPECT_EQ(resumed.status, 2) << resumed.err;
    EXPECT_NE(resumed.err.find(c.expected), std::string::npos) << resumed.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "t.tsv"));
  }
}

// Two shards of one run are made, and the edits touch just the first. The second stays as the
// program wrote it, so the refusal of the merge comes from the edited record.
TEST(RecordsReadBack, AnEditedRunShardIsRefused) {
  TempFolder folder;
  WriteFile(folder / "example.txt", ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/example.txt"));
  std::vector<std::string> shards;
  for (const char* k : {"1", "2"}) {
    shards.push_back(folder / (std::string("r") + k + ".json"));
    const auto run = Halvorn({"run",
                              "--input",
                              folder / "example.txt",
                              "--sequences",
                              "12",
                              "--length",
                              "2400",
                              "--recombination",
                              "0,10",
                              "--replicates",
                              "40",
                              "--seed",
                              "7",
                              "--streams",
                              "independent",
                              "--null-model",
                              "coalescent",
                              "--demography",
                              std::string(HALVORN_EXAMPLES_DIR) + "/bottleneck.yaml",
                              "--quiet",
                              "--shard",
                              std::string(k) + "/2",
                              "--json",
                              shards.back()},
                             TestHost(folder));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const ordered_json original = ordered_json::parse(ReadFile(shards[0]));
  // The counts are set against the 40 replicates of the run: -500 is below the range and 100000
  // above it. The last two cases damage the population history, which the shard carries because
  // the run was given a demography file.
  const std::vector<std::pair<const char*, std::function<void(ordered_json&)>>> cases = {
      {"runs -500", [](ordered_json& json) { json.at("results").at(0).at("counts").at("runs") = -500; }},
      {"runs above B", [](ordered_json& json) { json.at("results").at(0).at("counts").at("ks") = 100000; }},
      {"seed 1e20", [](ordered_json& json) { json.at("seed") = 1e20; }},
      {"a negative size in the history",
       [](ordered_json& json) { json.at("demography").at("ingroup_epochs").at(0).at("coalescence_factor") = -1.0; }},
      {"a history without its split", [](ordered_json& json) { json.at("demography").erase("split_time"); }},
  };
  for (const auto& [what, edit] : cases) {
    SCOPED_TRACE(what);
    ordered_json json = original;
    edit(json);
    WriteFile(shards[0], json.dump(2));
    const auto merge = Halvorn({"merge", shards[0], shards[1], "--output", folder / "m.txt"}, TestHost(folder));
    EXPECT_EQ(merge.status, 2) << merge.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "m.txt"));
  }
  // Here the whole file is one deep array and not a record with a deep value inside, so the reader
  // meets the depth at its first character.
  WriteFile(shards[0], Nested(100000));
  const auto deep = Halvorn({"merge", shards[0], shards[1], "--output", folder / "m.txt"}, TestHost(folder));
  EXPECT_EQ(deep.status, 2) << deep.err;
}

TEST(RecordsReadBack, GeneNamesThatATableCannotHoldAreRefusedBeforeWork) {
  TempFolder folder;
  const std::string fasta = ReadFile(kGenes + "/adh.fa");
  WriteFile(folder / "adh.fa", fasta);
  // The byte E9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte character, so with
  // a full stop or a line end after it the name is not valid. Linux allows such a file name.
  WriteFile(folder / "caf\xe9.fa", fasta);
  struct Case {
    const char* what;
    std::string list;
    const char* expected;
  };
  // A line of the list is a path, a tab and a gene name. The first two cases put the bad byte in
  // the name and in the path in turn. The NUL is joined on as a one-character std::string, because
  // a string built from a plain literal would end at it.
  const std::vector<Case> cases = {
      {"latin-1 name", folder / "adh.fa" + "\tcaf\xe9\n", "not UTF-8"},
      {"latin-1 file", folder / "caf\xe9.fa" + "\tcafe\n", "not UTF-8"},
      {"nul", folder / "adh.fa" + "\tab" + std::string(1, '\0') + "cd\n", "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder / "list.txt", c.list);
    const auto scan = Halvorn({"scan", "--alignment-list", folder / "list.txt", "--outgroup", "sp2_out", "--replicates",
                               "20", "--recombination", "0", "--seed", "5", "--quiet", "--table", folder / "t.tsv"},
                              TestHost(folder));
    EXPECT_EQ(scan.status, 2) << scan.err;
    EXPECT_NE(scan.err.find(c.expected), std::string::npos) << scan.err;
  }
  // The same from a GFF3 and a BED gene file of a VCF scan.
  WriteFile(
      folder / "calls.vcf",
      "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=1000>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tout\nchr1\t5\t.\tA\tC\t50\tPASS\t.\tGT\t0/1\t0/0\n");
  // The two GFF files hold nothing but ASCII: percent escapes are part of GFF3, and %00 and %E9
  // become the bad bytes only once they are decoded. The BED file has the raw byte. BED counts
  // from 0 and GFF from 1, so 0 to 60 and 1 to 60 are the same stretch.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"g.gff3", "##gff-version 3\nchr1\tx\tgene\t1\t60\t.\t+\t.\tID=g1;Name=ab%00cd\n"},
      {"g.gff", "##gff-version 3\nchr1\tx\tgene\t1\t60\t.\t+\t.\tID=g1;Name=caf%E9\n"},
      {"g.bed", "chr1\t0\t60\tcaf\xe9\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    WriteFile(folder / name, text);
    const auto scan =
        Halvorn({"scan", "--vcf", folder / "calls.vcf", "--genes", folder / name, "--outgroup", "out", "--replicates",
                 "20", "--recombination", "0", "--seed", "5", "--quiet", "--table", folder / "t.tsv"},
                TestHost(folder));
    EXPECT_EQ(scan.status, 2) << scan.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "t.tsv"));
  }
}

}  // namespace
}  // namespace halvorn
