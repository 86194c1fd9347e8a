/*
 * Builds the JSON record of a run as one tree and writes it as text. RunJsonText sets the keys in
 * the order they have in the output, since ordered_json keeps insertion order, and fills the
 * larger parts through helpers for the observed statistics, a recombination parameter, a graph and
 * an alignment. Whether G-tests were done, and whether a graph has G values, decides which fields
 * become null; their keys stay present.
 */
#include "cli/run_json.h"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace halvorn {
namespace {

using nlohmann::ordered_json;

// Narrowed to double, the width in which the library holds real numbers.
ordered_json Real(long double value) { return static_cast<double>(value); }

ordered_json OptionalReal(const std::optional<long double>& value) {
  return value ? Real(*value) : ordered_json(nullptr);
}

// Both are cast before dividing, as whole-number division would give 0: 25 of 1000 is 0.025.
// numReps must not be 0.
ordered_json Share(LongInt count, LongInt numReps) { return static_cast<double>(count) / static_cast<double>(numReps); }

ordered_json ObservedJson(const GeneResult& result) {
  const ObservedStatistics& s = result.statistics;
  const bool g = s.GTestsDone();
  ordered_json observed;
  observed["runs"] = s.NumRunsReal;
  observed["ks"] = Real(s.KSReal);
  observed["g_tests_done"] = g;
  // The range of window sizes is written as it stands even without G-tests; the four fields after
  // it turn null.
  observed["smallest_window_size"] = s.MinWindowSize;
  observed["largest_window_size"] = s.MaxWindowSize;
  observed["max_g"] = g ? Real(s.MaxGReal) : ordered_json(nullptr);
  observed["max_g_window_size"] = g ? ordered_json(s.MaxGWindowSize) : ordered_json(nullptr);
  observed["avg_g"] = g ? Real(s.MaxAverageGReal) : ordered_json(nullptr);
  observed["avg_g_window_size"] = g ? ordered_json(s.MaxAverageGWindowSize) : ordered_json(nullptr);
  return observed;
}

ordered_json ResultJson(const GeneResult& result, int r) {
  const LongInt n = result.settings.NumReps;
  const bool g = result.statistics.GTestsDone();
  const ParameterResult& p = result.Parameter(r);
  ordered_json json;
  json["index"] = r;
  json["recombination"] = p.recombination;
  // The runs and K-S counts do not need a G-test, so they are written even when the G counts are
  // null.
  json["counts"] = {{"max_g", g ? ordered_json(p.maxGTail) : ordered_json(nullptr)},
                    {"runs", p.runsTail},
                    {"ks", p.ksTail},
                    {"avg_g", g ? ordered_json(p.avgGTail) : ordered_json(nullptr)}};
  json["p_values"] = {{"max_g", g ? Share(p.maxGTail, n) : ordered_json(nullptr)},
                      {"runs", Share(p.runsTail, n)},
                      {"ks", Share(p.ksTail, n)},
                      {"avg_g", g ? Share(p.avgGTail, n) : ordered_json(nullptr)}};
  // The percentiles are held in tenths of G: a p95 of 38 is written as 3.8. The 95th percentile is
  // the critical value for P = 0.05, the 99th that for 0.01.
  json["critical_g"] = {{"p_0.05", g ? ordered_json(p.critical.p95 / 10.0) : ordered_json(nullptr)},
                        {"p_0.01", g ? ordered_json(p.critical.p99 / 10.0) : ordered_json(nullptr)}};
  // True for at most one index, and for none when the graph parameter is 0.
  json["graph_parameter"] = r == result.graphParameter;
  return json;
}

ordered_json GraphJson(const GraphRecord& graph) {
  ordered_json windows = ordered_json::array();
  // The index is needed because windowPValues runs parallel to windows and must have an entry for
  // each of them.
  for (std::size_t i = 0; i < graph.windows.size(); ++i) {
    const WindowNumbers& w = graph.windows[i];
    ordered_json window;
    window["number"] = w.number;
    window["start"] = w.start;
    // Halved as a real, so a window from 3 to 6 has its midpoint at 4.5, not 4.
    window["midpoint"] = (static_cast<double>(w.start) + static_cast<double>(w.end)) / 2.0;
    window["end"] = w.end;
    window["polymorphisms"] = w.polyCount;
    window["proportion"] = static_cast<double>(w.polyCount) / static_cast<double>(graph.windowSize);
    window["g"] = graph.withGValues ? Real(w.gValue) : ordered_json(nullptr);
    window["p"] = OptionalReal(graph.windowPValues[i]);
    windows.push_back(window);
  }
  // Filled in either case but written only with G values, so null means a graph without them and
  // an empty array means that there were no entries.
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
ordered_json AlignmentJson(const AlignmentCounts& c) {
  ordered_json json;
  json["outgroup"] = c.outgroupName;
  json["ingroup"] = c.ingroupNames;
  json["columns"] = c.alignmentColumns;
  // The library makes an array of these two numbers, whereas a list of pairs that each begin with
  // a string becomes an object.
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

std::string RunJsonText(const GeneResult& result, const RunProvenance& provenance) {
  const RunParameters& p = result.settings;
  ordered_json json;
  json["program"] = "halvorn";
  json["version"] = HalvornVersion();
  json["command_line"] = provenance.commandLine;
  json["seed"] = result.seed;
  json["streams"] = StreamModeName(result.streams);
  json["date"] = UtcDateTime(provenance.clockSeconds);
  json["input"] = {
      {"path", result.input.path}, {"absolute_path", result.input.absolutePath}, {"sha256", result.input.sha256}};
  // Without an alignment the key is left out, not set to null.
  if (result.alignment) json["alignment"] = AlignmentJson(*result.alignment);
  json["report"] = provenance.outputPath;
  ordered_json recombination = ordered_json::array();
  // RecombArray is used from index 1 while the JSON array starts at 0, so the value of parameter r
  // stands at r - 1.
  for (int r = 1; r <= p.NumRecomb; ++r) recombination.push_back(p.RecombArray[static_cast<std::size_t>(r)]);
  json["parameters"] = {{"ingroup_species", p.IngroupName}, {"outgroup_species", p.OutgroupName},
                        {"sequences", p.NumSequences},      {"length", p.NumSites},
                        {"recombination", recombination},   {"replicates", p.NumReps}};
  json["data"] = {{"gene", result.observed.GeneName},
                  {"variable_sites", result.observed.NumVarSites},
                  {"polymorphisms", result.observed.NumPoly},
                  {"fixed_differences", result.observed.NumFixed}};
  json["observed"] = ObservedJson(result);
  ordered_json results = ordered_json::array();
  for (int r = 1; r <= p.NumRecomb; ++r) results.push_back(ResultJson(result, r));
  json["results"] = results;
  // Parameters count from 1, so a smaller index means that none was chosen and must not be looked
  // up.
  if (result.graphParameter >= 1) {
    const ParameterResult& graph = result.Parameter(result.graphParameter);
    json["graph_parameter"] = {{"index", result.graphParameter},
                               {"recombination", graph.recombination},
                               {"critical_g_5_percent", graph.critical.p95 / 10.0}};
  } else {
    json["graph_parameter"] = nullptr;
  }
  ordered_json graphs = ordered_json::array();
  for (const GraphRecord& graph : result.graphs) graphs.push_back(GraphJson(graph));
  json["graphs"] = graphs;
  // Names are kept as typed; bytes that are not UTF-8 are replaced rather than refused.
  return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace halvorn
