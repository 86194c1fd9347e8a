#include "cli/run_json.h"

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace halvorn {
namespace {

using nlohmann::ordered_json;

ordered_json Real(long double value) { return static_cast<double>(value); }

ordered_json OptionalReal(const std::optional<long double>& value) {
  return value ? Real(*value) : ordered_json(nullptr);
}

ordered_json Share(LongInt count, LongInt numReps) { return static_cast<double>(count) / static_cast<double>(numReps); }

ordered_json ObservedJson(const RunRecord& record) {
  const ObservedStatistics& s = record.statistics;
  const bool g = s.GTestsDone();
  ordered_json observed;
  observed["runs"] = s.NumRunsReal;
  observed["ks"] = Real(s.KSReal);
  observed["g_tests_done"] = g;
  observed["smallest_window_size"] = s.MinWindowSize;
  observed["largest_window_size"] = s.MaxWindowSize;
  observed["max_g"] = g ? Real(s.MaxGReal) : ordered_json(nullptr);
  observed["max_g_window_size"] = g ? ordered_json(s.MaxGWindowSize) : ordered_json(nullptr);
  observed["avg_g"] = g ? Real(s.MaxAverageGReal) : ordered_json(nullptr);
  observed["avg_g_window_size"] = g ? ordered_json(s.MaxAverageGWindowSize) : ordered_json(nullptr);
  return observed;
}

ordered_json ResultJson(const RunRecord& record, int r) {
  const LongInt n = record.parameters.NumReps;
  const bool g = record.statistics.GTestsDone();
  const TailCounts& c = record.counts;
  const CriticalBins& bins = record.criticalBins[static_cast<std::size_t>(r - 1)];
  ordered_json result;
  result["index"] = r;
  result["recombination"] = record.parameters.RecombArray[static_cast<std::size_t>(r)];
  result["counts"] = {
      {"max_g", g ? ordered_json(c.MaxGTailCount[static_cast<std::size_t>(r)]) : ordered_json(nullptr)},
      {"runs", c.RunsTailCount[static_cast<std::size_t>(r)]},
      {"ks", c.KSTailCount[static_cast<std::size_t>(r)]},
      {"avg_g", g ? ordered_json(c.AvgGTailCount[static_cast<std::size_t>(r)]) : ordered_json(nullptr)}};
  result["p_values"] = {{"max_g", g ? Share(c.MaxGTailCount[static_cast<std::size_t>(r)], n) : ordered_json(nullptr)},
                        {"runs", Share(c.RunsTailCount[static_cast<std::size_t>(r)], n)},
                        {"ks", Share(c.KSTailCount[static_cast<std::size_t>(r)], n)},
                        {"avg_g", g ? Share(c.AvgGTailCount[static_cast<std::size_t>(r)], n) : ordered_json(nullptr)}};
  result["critical_g"] = {{"p_0.05", g ? ordered_json(bins.p95 / 10.0) : ordered_json(nullptr)},
                          {"p_0.01", g ? ordered_json(bins.p99 / 10.0) : ordered_json(nullptr)}};
  result["graph_parameter"] = r == record.graphRecombIndex;
  return result;
}

ordered_json GraphJson(const GraphRecord& graph) {
  ordered_json windows = ordered_json::array();
  for (std::size_t i = 0; i < graph.windows.size(); ++i) {
    const WindowNumbers& w = graph.windows[i];
    ordered_json window;
    window["number"] = w.number;
    window["start"] = w.start;
    window["midpoint"] = (static_cast<double>(w.start) + static_cast<double>(w.end)) / 2.0;
    window["end"] = w.end;
    window["polymorphisms"] = w.polyCount;
    window["proportion"] = static_cast<double>(w.polyCount) / static_cast<double>(graph.windowSize);
    window["g"] = graph.withGValues ? Real(w.gValue) : ordered_json(nullptr);
    window["p"] = OptionalReal(graph.windowPValues[i]);
    windows.push_back(window);
  }
  ordered_json possible = ordered_json::array();
  for (const PossibleValue& v : graph.possibleValues) {
    possible.push_back({{"polymorphisms", v.polyCount},
                        {"proportion", static_cast<double>(v.polyCount) / static_cast<double>(graph.windowSize)},
                        {"g", Real(v.gValue)},
                        {"p", OptionalReal(v.pValue)}});
  }
  ordered_json json;
  json["window_size"] = graph.windowSize;
  json["g_values"] = graph.withGValues;
  json["windows"] = windows;
  json["possible_values"] = graph.withGValues ? possible : ordered_json(nullptr);
  return json;
}

// The rules' counts: which sequences and columns were used, and why columns were skipped.
ordered_json AlignmentJson(const SiteClassification& c) {
  ordered_json json;
  json["outgroup"] = c.outgroupName;
  json["ingroup"] = c.ingroupNames;
  json["columns"] = c.alignmentColumns;
  json["region"] = {c.firstColumn, c.lastColumn};
  json["complete_columns"] = c.completeColumns;
  json["skipped_columns"] = {{"gap", c.gapColumns}, {"missing", c.missingColumns}, {"other", c.otherColumns}};
  json["polymorphisms"] = c.polymorphisms;
  json["fixed_differences"] = c.fixedDifferences;
  json["polymorphisms_with_three_or_more_bases"] = c.multiBasePolymorphisms;
  json["polymorphisms_differing_from_the_outgroup"] = c.divergentPolymorphisms;
  return json;
}

}  // namespace

std::string RunJsonText(const RunRecord& record) {
  const RunParameters& p = record.parameters;
  ordered_json json;
  json["program"] = "halvorn";
  json["version"] = HalvornVersion();
  json["command_line"] = record.commandLine;
  json["seed"] = record.seed;
  json["streams"] = StreamModeName(record.streams);
  json["null_model"] = NullModelName(record.nullModel);
  json["divergence_time"] = {{"value", record.divergenceTime},
                             {"units", "4N generations"},
                             {"source", record.divergenceGiven ? "given" : "estimated"}};
  json["date"] = UtcDateTime(record.clockSeconds);
  std::error_code ignored;
  json["input"] = {{"path", record.inputPath},
                   {"absolute_path", std::filesystem::absolute(record.inputPath, ignored).string()},
                   {"sha256", record.inputSha256}};
  if (record.alignment) json["alignment"] = AlignmentJson(*record.alignment);
  json["report"] = record.outputPath;
  ordered_json recombination = ordered_json::array();
  for (int r = 1; r <= p.NumRecomb; ++r) recombination.push_back(p.RecombArray[static_cast<std::size_t>(r)]);
  json["parameters"] = {{"ingroup_species", p.IngroupName}, {"outgroup_species", p.OutgroupName},
                        {"sequences", p.NumSequences},      {"length", p.NumSites},
                        {"recombination", recombination},   {"replicates", p.NumReps}};
  json["data"] = {{"gene", record.observed.GeneName},
                  {"variable_sites", record.observed.NumVarSites},
                  {"polymorphisms", record.observed.NumPoly},
                  {"fixed_differences", record.observed.NumFixed}};
  json["observed"] = ObservedJson(record);
  ordered_json results = ordered_json::array();
  for (int r = 1; r <= p.NumRecomb; ++r) results.push_back(ResultJson(record, r));
  json["results"] = results;
  if (record.graphRecombIndex >= 1) {
    json["graph_parameter"] = {{"index", record.graphRecombIndex},
                               {"recombination", p.RecombArray[static_cast<std::size_t>(record.graphRecombIndex)]},
                               {"critical_g_5_percent",
                                record.criticalBins[static_cast<std::size_t>(record.graphRecombIndex - 1)].p95 / 10.0}};
  } else {
    json["graph_parameter"] = nullptr;
  }
  ordered_json graphs = ordered_json::array();
  for (const GraphRecord& graph : record.graphs) graphs.push_back(GraphJson(graph));
  json["graphs"] = graphs;
  // Names are kept as typed; bytes that are not UTF-8 are replaced rather than refused.
  return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace halvorn
