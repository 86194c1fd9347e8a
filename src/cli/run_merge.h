// `halvorn merge` of the shards of one run (`halvorn run --streams
// independent --shard K/N --json PATH`): the shards' counts and histograms
// summed into the whole run's and rendered as `halvorn run` renders them.
//
// A run shard is a result record (records/result_json.h) with "shard"
// {"k", "n"}; its counts and histograms are those of the blocks shard k
// takes. Before anything is written the merge plans its outputs, reads
// every shard and checks that all come from one run (version, seed, null
// model, divergence time, settings, input path and SHA-256, sites, graph
// window sizes and N), that each shard 1..N is there exactly once, and that
// each holds exactly the replicates its blocks give. The report, table and
// record are then the bytes the run on one machine writes (the record's
// provenance excepted: it is the merge's, and left out when the shards have
// none).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/host_environment.h"

namespace halvorn {

// Where a merge of run shards writes; "" for an output not asked for.
struct RunMergeOutputs {
  std::string report;  // --output: required
  std::string table;
  std::string json;
  std::string html;
  bool force = false;
};

// Whether a shard file's text is the record of a run shard (rather than a
// scan shard).
bool IsRunShardText(std::string_view text);

// Returns 0 once every output is written; throws UsageError for a refused
// set of shards or outputs and FailureStop for a failed write.
int MergeRunShards(const std::vector<std::string>& shardPaths, const RunMergeOutputs& outputs,
                   const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err,
                   const HostEnvironment& host);

}  // namespace halvorn
