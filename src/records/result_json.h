// The JSON record of a result, for tools, and its reading back: Halvorn's
// version, the record's format version, the null model, the seed and stream
// mode, the input file (path and SHA-256), every parameter, the observed
// sites and statistics, the counts, P-values, critical values and histogram
// of the largest G of every recombination parameter, the parameter the
// graph's P-values use, and the window table and table of possible values of
// every graph. The run's provenance (its command line and clock time) sits
// under one key, "provenance", left out when the document has none, so that
// two identical runs can give identical bytes. A run stopped part-way
// (GeneResult::stopped) has results for its finished parameters only and a
// "stopped" object saying after which parameter and why:
// {"after_parameter": 2, "of": 3, "signal": "SIGTERM"}; a complete run has
// no "stopped" key.
//
// Numbers are written in the shortest form that reads back to the same
// 64-bit real and counts as integers; a value that does not exist (a G
// statistic where no G-test could be done, a P-value without a graph
// parameter) is null. Reading takes the sites, settings, counts and
// histograms and computes the rest again (the observed statistics, the
// critical values, the graphs' tables), so a record read back renders the
// same report and the same record, byte for byte; a record whose written
// critical values or graph parameter disagree with its histograms is
// refused. Names that are not UTF-8 are written with replacement characters.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/shard.h"
#include "common/stop_source.h"
#include "results/gene_result.h"
#include "sim/size_history.h"

namespace halvorn {

// The version of the record's layout, "format_version" in the record.
inline constexpr int kResultFormatVersion = 1;

// How a result came about: the command as typed and the time it started.
struct Provenance {
  std::vector<std::string> command;
  std::string time;  // ISO 8601, UTC
};

// A result with what its record says beside it.
struct ResultDocument {
  GeneResult result;
  std::string reportPath;  // the text report written with it
  std::optional<Provenance> provenance;
  // Which part of a run with independent streams the record holds (`halvorn
  // run --shard K/N`): its counts and histograms are those of the blocks the
  // shard takes (significance/block_streams.h), so that they add up over
  // the shards 1..n to the whole run's. Written as "shard"; none: the whole run.
  std::optional<Shard> shard;
};

// A record that cannot be read back: what is wrong, naming the field.
class ResultJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The "demography" object of a record (--demography), as JSON text: the
// file's path and SHA-256, the three demes, N, the split and the epochs on
// the simulation's clock (an infinite end is null).
std::string DemographyJsonText(const DemographyRecord& demography);

// The record DemographyJsonText wrote, its epochs the same doubles; throws
// ResultJsonError for a missing or mistyped field or epochs that break the
// invariants of a size history (sim/size_history.h).
DemographyRecord ReadDemographyJson(std::string_view text);

// A record's species history as two records compare it: by its content,
// without the path its file was read from, which may differ between
// machines. Json is nlohmann's json or ordered_json.
template <typename Json>
Json HistoryByContent(const Json& record) {
  Json demography = record.value("demography", Json());
  if (demography.is_object()) demography.erase("path");
  return demography;
}

// The record as indented JSON text, ended by a line feed. Given a stop
// source, it is asked before each graph's part (the longest): a requested
// stop throws InterruptStop.
std::string ResultJsonText(const ResultDocument& document, const StopSource* stop = nullptr);

// The document a record describes; throws ResultJsonError.
ResultDocument ReadResultJson(std::string_view text);

}  // namespace halvorn
