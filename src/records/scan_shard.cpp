/*
 * Writes one job's part of a scan as JSON, reads such parts back and joins them into one scan
 * record. Merging parses each file and checks its shape, compares its identity with the first
 * file's, has the set checked, and only then places the genes by index and summarises their
 * significance. The first shard stands for the others from then on: its head, N and gene count
 * serve the whole merge, which relies on the comparison coming first.
 */
#include "records/scan_shard.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "common/errors.h"
#include "common/regular_file.h"
#include "common/shard.h"
#include "records/json_limits.h"
#include "records/result_json.h"
#include "scan/gene_outcome_check.h"

#include "records/scan_json.h"
#include "scan/scan_pvalues.h"

namespace halvorn {
namespace {

using ordered_json = nlohmann::ordered_json;

// What every shard of one scan shares.
const char* const kIdentityKeys[] = {"program",         "version",  "seed",  "null_model", "divergence_estimate",
                                     "divergence_time", "settings", "inputs"};

struct ShardFile {
  std::string path;
  ordered_json json;
  Shard shard;
  // The gene count of the whole scan, not of this shard; it sizes the merged gene list.
  std::size_t genes = 0;
};

ShardFile ReadShard(const std::string& path) {
  if (const auto kind = NotRegularFile(path)) throw BadValue("SHARD", path, "a shard file, not " + *kind);
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw BadValue("SHARD", path, "a shard file that exists and can be read");
  std::ostringstream whole;
  whole << in.rdbuf();
  ShardFile shard;
  shard.path = path;
  bool good = false;
  try {
    // Depth is checked on the raw text, before the parser builds nested values from it.
    if (!JsonDepthWithin(whole.str())) throw BadValue("SHARD", path, "a shard file, not JSON nested this deep");
    shard.json = ordered_json::parse(whole.str());
    const ordered_json& part = shard.json.at("shard");
    // A value that WholeNumber gives nothing for becomes 0, and a 0 for k or n fails the range
    // check below.
    shard.shard.k = WholeNumber<std::uint64_t>(part.at("k")).value_or(0);
    shard.shard.n = WholeNumber<std::uint64_t>(part.at("n")).value_or(0);
    shard.genes = WholeNumber<std::size_t>(part.at("genes")).value_or(0);
    // at() throws for an absent key, so Difference can later look up each of these without
    // failing.
    for (const char* key : kIdentityKeys) static_cast<void>(shard.json.at(key));
    good = shard.json.at("genes").is_array() && shard.json.at("inputs").is_array();
  } catch (const nlohmann::json::exception&) {
    good = false;
  }
  // k must lie in 1 to n. The inputs cover the whole scan even when the shard holds few genes, so
  // a scan of 10 genes needs 10 inputs here; MergedRecord relies on this when it looks up an input
  // by gene index.
  if (!good || shard.shard.k < 1 || shard.shard.k > shard.shard.n || shard.json.at("inputs").size() != shard.genes) {
    throw BadValue("SHARD", path, "a shard file written by 'halvorn scan --shard K/N --json PATH'");
  }
  return shard;
}

// The first identity key where `shard` differs from `first`, or "" when none.
std::string Difference(const ShardFile& first, const ShardFile& shard) {
  for (const char* key : kIdentityKeys) {
    if (first.json.at(key) != shard.json.at(key)) return key;
  }
  if (HistoryByContent(first.json) != HistoryByContent(shard.json)) return "species history";
  if (first.shard.n != shard.shard.n) return "shard count N";
  if (first.genes != shard.genes) return "gene count";
  return "";
}

ScanRecord MergedRecord(const std::vector<ShardFile>& shards, const std::vector<std::string>& commandLine) {
  const ordered_json& first = shards.front().json;
  ScanRecord record;
  // The shared head only: each shard's genes are checked below.
  ordered_json head = first;
  head["genes"] = ordered_json::array();
  record = ReadScanJson(head.dump(), shards.front().path);
  record.commandLine = commandLine;

  const std::size_t total = shards.front().genes;
  std::vector<std::optional<GeneOutcome>> genes(total);
  for (const ShardFile& shard : shards) {
    for (const ordered_json& item : shard.json.at("genes")) {
      std::optional<GeneOutcome> gene = ParseGeneOutcomeLine(item.dump());
      // The index is tested against the total before it is used to look up a slot or an input. In
      // shard 2 of 3 the indexes 1, 4 and 7 pass and 3 does not; a slot already filled means the
      // gene came twice.
      if (!gene || gene->index >= total || !shard.shard.Takes(gene->index) || genes[gene->index] ||
          gene->gene != record.inputs[gene->index].entry.name) {
        throw UsageError("shard " + shard.shard.Name() + " (" + shard.path +
                         ") holds a gene it should not, or a damaged one; run that shard again");
      }
      if (const auto problem = GeneOutcomeProblem(*gene, record.settings)) {
        throw UsageError("shard " + shard.shard.Name() + " (" + shard.path + ") is damaged: " + *problem +
                         "; run that shard again");
      }
      genes[gene->index] = std::move(gene);
    }
  }
  for (std::size_t i = 0; i < total; ++i) {
    if (!genes[i]) {
      // Turns the shard rule around to name the shard to run again: with N = 3, missing gene 7
      // gives 7 mod 3 + 1 = shard 2.
      const Shard lacking{i % shards.front().shard.n + 1, shards.front().shard.n};
      throw UsageError("shard " + lacking.Name() + " lacks gene '" + record.inputs[i].entry.name +
                       "'; run that shard again");
    }
    record.genes.push_back(std::move(*genes[i]));
  }
  // Q-values depend on the whole set of genes, so this waits until the list is complete.
  record.significance = SummariseSignificance(record.genes);
  return record;
}

}  // namespace

ScanRecord MergeScanShards(const std::vector<std::string>& paths, const std::vector<std::string>& commandLine) {
  if (paths.empty()) throw UsageError("give the shard files: halvorn merge SHARD.json... --table PATH");
  std::vector<ShardFile> shards;
  shards.reserve(paths.size());
  for (const std::string& path : paths) shards.push_back(ReadShard(path));
  std::vector<ShardFileEntry> entries;
  entries.reserve(shards.size());
  for (const ShardFile& shard : shards) {
    entries.push_back({shard.path, shard.shard, Difference(shards.front(), shard)});
  }
  CheckShardSet(entries, "scan");
  try {
    return MergedRecord(shards, commandLine);
  } catch (const nlohmann::json::exception& error) {
    throw UsageError("a shard holds a value of the wrong kind (" + std::string(error.what()) +
                     "); give shard files written by 'halvorn scan --shard K/N --json PATH'");
  }
}

std::string ShardIdentityLine(const std::string& scanIdentity, const Shard& shard) {
  ordered_json json = ordered_json::parse(scanIdentity);
  // Without this member, two shards of one scan would have the same identity line.
  json["shard"] = {{"k", shard.k}, {"n", shard.n}};
  return json.dump();
}

std::string ScanShardJsonText(const ScanRecord& record, const Shard& shard, std::size_t totalGenes) {
  ScanRecord part = record;
  // The copy's significance is made to fit the genes it holds before ScanJsonText writes it; the
  // per-gene values are dropped again below.
  part.significance = SummariseSignificance(part.genes);
  ordered_json json = ordered_json::parse(ScanJsonText(part));
  for (ordered_json& gene : json.at("genes")) {
    gene.erase("p");
    gene.erase("q");
  }
  json.erase("summary");
  // totalGenes must equal the number of inputs written, or ReadShard refuses the file.
  json["shard"] = {{"k", shard.k}, {"n", shard.n}, {"genes", totalGenes}};
  return json.dump(2) + "\n";
}

}  // namespace halvorn
