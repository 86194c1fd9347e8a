/*
 * Joins the JSON records of a run's shards into the result of the whole run. MergeRunShards plans
 * the paths, reads each shard, compares it with the first and has the set checked; only then does
 * SumShards add up the counts and histograms, since it applies the first shard's settings to the
 * others. RenderMergedRun then writes the outputs from the merged result. IsRunShardText stands
 * apart and only tells whether a text looks like such a record.
 */
#include "cli/run_merge.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "cli/run_options.h"
#include "cli/scripted_run.h"
#include "common/errors.h"
#include "common/numeric_types.h"
#include "common/regular_file.h"
#include "common/run_parameters.h"
#include "common/shard.h"
#include "observed/alignment_counts.h"
#include "output/output_plan.h"
#include "records/json_limits.h"
#include "records/number_text.h"
#include "records/result_json.h"
#include "results/gene_result.h"
#include "significance/block_streams.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_results.h"
#include "significance/tail_counts.h"
#include "sim/size_history.h"

namespace halvorn {
namespace {

using json = nlohmann::json;

// What every shard of one run shares, as its record spells it.
struct IdentityKey {
  const char* key;
  const char* name;  // as the refusal names it
};
// Compared in this order, and the first key that differs is the one a refusal names.
const IdentityKey kIdentityKeys[] = {{"version", "version"},
                                     {"null_model", "null model"},
                                     {"seed", "seed"},
                                     {"streams", "stream mode"},
                                     {"divergence_time", "divergence time"},
                                     {"parameters", "settings"},
                                     {"data", "sites"},
                                     {"alignment", "alignment"}};

// One file read in two ways: raw keeps the JSON values for comparing shards key by key, document
// holds the typed result for summing. The shard field is the document's optional one, unwrapped
// once it is known to be there.
struct RunShard {
  std::string path;
  json raw;
  ResultDocument document;
  Shard shard;
};

std::string ReadWhole(const std::string& path) {
  // Asked before the open, as opening a FIFO could wait for a writer without end.
  if (const auto kind = NotRegularFile(path)) throw BadValue("SHARD", path, "a shard file, not " + *kind);
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw BadValue("SHARD", path, "a shard file that exists and can be read");
  std::ostringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

RunShard ReadRunShard(const std::string& path) {
  const std::string text = ReadWhole(path);
  RunShard shard;
  shard.path = path;
  try {
    shard.document = ReadResultJson(text);
    shard.raw = json::parse(text);
  } catch (const ResultJsonError& error) {
    throw UsageError(path + ": " + error.what() + "; give the --json files of 'halvorn run --shard K/N'");
  } catch (const json::exception& error) {
    throw UsageError(path + " is not JSON (" + std::string(error.what()) + ")");
  }
  if (!shard.document.shard) {
    throw UsageError(path +
                     " is the record of a whole run, not of a shard; give the --json files of 'halvorn run "
                     "--shard K/N'");
  }
  shard.shard = *shard.document.shard;
  return shard;
}

// The identity a shard's record gives beside the keys above: the input
// (its path and SHA-256; the absolute path may differ between machines) and
// the graphs' window sizes.
json InputAndGraphs(const json& raw) {
  json graphs = json::array();
  for (const json& graph : raw.at("graphs")) graphs.push_back(graph.at("window_size"));
  return {raw.at("input").at("path"), raw.at("input").at("sha256"), graphs};
}

// The first identity key where `shard` differs from `first`, or "" when none.
std::string Difference(const RunShard& first, const RunShard& shard) {
  for (const IdentityKey& identity : kIdentityKeys) {
    // An absent key counts as null, so two records without an alignment agree, while one with and
    // one without differ.
    if (first.raw.value(identity.key, json()) != shard.raw.value(identity.key, json())) return identity.name;
  }
  if (InputAndGraphs(first.raw) != InputAndGraphs(shard.raw)) return "input or graphs";
  if (HistoryByContent(first.raw) != HistoryByContent(shard.raw)) return "species history";
  if (first.shard.n != shard.shard.n) return "shard count N";
  return "";
}

// The replicates of parameter r (1..) that `shard` takes.
LongInt ShardReplicates(LongInt numReps, int r, const Shard& shard) {
  // Blocks are numbered through the whole run, parameter after parameter. With 4 blocks each,
  // parameter 3 has blocks 8 to 11, and the shard's part of them is CountOf(12) - CountOf(8).
  const auto perParameter = static_cast<std::uint64_t>(BlocksPerParameter(numReps));
  const std::uint64_t first = static_cast<std::uint64_t>(r - 1) * perParameter;
  const std::uint64_t last = first + perParameter - 1;
  const std::uint64_t blocks = shard.CountOf(last + 1) - shard.CountOf(first);
  auto replicates = static_cast<std::int64_t>(blocks) * kStreamBlockSize;
  // The last block of a parameter may be short, so it is first counted as full and then cut. Were
  // blocks 100 long, 250 replicates would make 3 blocks with 50 in the last, and a shard taking
  // the first and last would hold 200 - 50 = 150.
  const std::int64_t lastSize = numReps - static_cast<std::int64_t>(perParameter - 1) * kStreamBlockSize;
  if (shard.Takes(last)) replicates -= kStreamBlockSize - lastSize;
  return static_cast<LongInt>(replicates);
}

// The whole run's counts and histograms, summed over the shards.
GeneResult SumShards(const std::vector<RunShard>& shards, RunResults& histograms) {
  const GeneResult& first = shards.front().document.result;
  const RunParameters& params = first.settings;
  TailCounts counts;
  for (const RunShard& shard : shards) {
    for (int r = 1; r <= params.NumRecomb; ++r) {
      const ParameterResult& p = shard.document.result.Parameter(r);
      // Checked before this parameter's counts are added: the merged P-values divide by the
      // replicates of the whole run, so a shard that stopped early would make them too small.
      if (p.completed != ShardReplicates(params.NumReps, r, shard.shard)) {
        throw UsageError("shard " + shard.shard.Name() + " (" + shard.path + ") holds " + std::to_string(p.completed) +
                         " replicates of recombination parameter " + std::to_string(r) + ", not the " +
                         std::to_string(ShardReplicates(params.NumReps, r, shard.shard)) +
                         " its blocks give (a stopped or damaged shard); run that shard again");
      }
      const auto i = static_cast<std::size_t>(r);
      // Tail counts simply add, as each replicate belongs to one shard: 4, 0 and 7 give 11. The
      // histograms are added bin by bin, so the caller must pass them in zeroed.
      for (const HeterogeneityTest test : kTests) counts.Tail(test, r) += p.Tail(test);
      for (std::size_t b = 0; b < p.maxGHistogram.size(); ++b) histograms.MaxGCountArray[i][b] += p.maxGHistogram[b];
    }
  }
  // Made from the sums, not from the shards' own P-values or critical values, which rest on only
  // part of the replicates.
  GeneResult merged =
      MakeGeneResult(params, first.observed, first.statistics, counts, histograms, first.seed, first.streams);
  merged.nullModel = first.nullModel;
  merged.divergenceTime = first.divergenceTime;
  merged.divergenceGiven = first.divergenceGiven;
  merged.demography = first.demography;
  merged.input = first.input;
  merged.alignment = first.alignment;
  return merged;
}

}  // namespace

bool IsRunShardText(std::string_view text) {
  // The nesting depth is tested before the text is parsed. The parse itself does not throw: bad
  // JSON gives a discarded value, which is no object, so the answer is false.
  if (!JsonDepthWithin(text)) return false;
  const json root = json::parse(text.begin(), text.end(), nullptr, false);
  return root.is_object() && root.contains("results") && root.contains("shard");
}

int MergeRunShards(const std::vector<std::string>& shardPaths, const RunMergeOutputs& outputs,
                   const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err,
                   const HostEnvironment& host) {
  if (outputs.report.empty()) {
    throw UsageError(
        "give --output PATH: the merge of run shards writes the run's report there (and --table, "
        "--json and --html where given)");
  }
  // Inputs and outputs are planned before a shard is read, so a refused path costs no reading or
  // summing.
  OutputPlan plan(outputs.force);
  for (const std::string& path : shardPaths) plan.AddInput("SHARD", path, "one of the shards");
  plan.Add("--output", outputs.report);
  std::optional<PlannedOutput> tableOutput, jsonOutput;
  if (!outputs.table.empty()) tableOutput = plan.Add("--table", outputs.table);
  if (!outputs.json.empty()) jsonOutput = plan.Add("--json", outputs.json);
  if (!outputs.html.empty()) plan.Add("--html", outputs.html);
  const std::int64_t clockSeconds = ProvenanceSeconds(host);

  std::vector<RunShard> shards;
  shards.reserve(shardPaths.size());
  for (const std::string& path : shardPaths) shards.push_back(ReadRunShard(path));
  // At least one path is needed, as front() is taken unchecked. The first shard is also compared
  // with itself below, which gives an empty difference.
  const RunShard& first = shards.front();
  std::vector<ShardFileEntry> entries;
  entries.reserve(shards.size());
  for (const RunShard& shard : shards) entries.push_back({shard.path, shard.shard, Difference(first, shard)});
  CheckShardSet(entries, "run");

  auto histograms = std::make_unique<RunResults>();
  GeneResult merged = SumShards(shards, *histograms);
  RunOptions options;
  options.inputPath = merged.input.path;
  options.outputPath = outputs.report;
  options.force = outputs.force;
  options.htmlPath = outputs.html;
  options.streams = merged.streams;
  // The graphs' window sizes were compared across the shards, so the first shard's list serves for
  // the whole run.
  for (const GraphRecord& graph : first.document.result.graphs) options.graphWindowSizes.push_back(graph.windowSize);
  std::optional<Provenance> provenance;
  // Whether provenance is written follows the first shard's record, but the command line and the
  // date are those of the merge.
  if (first.document.provenance) provenance = Provenance{commandLine, UtcDateTime(clockSeconds)};
  return RenderMergedRun(options, std::move(merged), *histograms, tableOutput, jsonOutput, provenance, out, err, host);
}

}  // namespace halvorn
