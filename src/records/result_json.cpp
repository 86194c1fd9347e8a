/*
 * Turns a run's results into their JSON record and back. ResultJsonText puts the document together
 * from one small builder for each larger block, and the reading functions mirror those builders,
 * so a key changed on one side must change on the other. ReadResultJson takes the settings, sites,
 * counts and histograms from the text but computes the statistics, critical values and graphs
 * again. That fixes its order: settings and sites come before the results, the results before the
 * critical values, and those before the graphs. Input that breaks a rule goes to Refuse, which
 * throws ResultJsonError.
 */
#include "records/result_json.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "common/version.h"
#include "graph/window_table.h"
#include "observed/alignment_counts.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "records/json_limits.h"
#include "results/critical_values.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

using nlohmann::ordered_json;

// Narrows to the 64-bit real the JSON library stores. The library writes a double so that it reads
// back to the same value, so precision is lost only in this cast. A value that is not finite would
// be written as null.
ordered_json Real(long double value) { return static_cast<double>(value); }

ordered_json OptionalReal(const std::optional<long double>& value) {
  return value ? Real(*value) : ordered_json(nullptr);
}

// When no G test was done, the G entries are null and not 0, so a reader can tell a missing test
// from a statistic of zero. ReadResultJson does not read this block; it computes the statistics
// from the sites.
ordered_json ObservedJson(const GeneResult& result) {
  const ObservedStatistics& s = result.statistics;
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

// The bins of a histogram that hold replicates, as "bin": count.
ordered_json HistogramJson(const MaxGHistogram& histogram) {
  // Starts as an empty object because a default value would be null: a histogram without
  // replicates must be written as {}, or ReadParameter refuses it. Counts 0, 3, 0, 2 in bins 0 to
  // 3 give {"1": 3, "3": 2}.
  ordered_json json = ordered_json::object();
  for (std::size_t b = 0; b < histogram.size(); ++b) {
    if (histogram[b] != 0) json[std::to_string(b)] = histogram[b];
  }
  return json;
}

// Here r counts from 1, like the settings' recombination array. The keys of the three maps are the
// tests' names, and ReadParameter looks the counts and replicates up by the same names.
ordered_json ResultJson(const GeneResult& result, int r) {
  const bool g = result.statistics.GTestsDone();
  const ParameterResult& p = result.Parameter(r);
  // Zero for a run with a fixed number of replicates, positive under sequential stopping; PValue
  // is given it together with the test.
  const LongInt h = result.exceedances;
  ordered_json counts;
  ordered_json used;
  ordered_json pValues;
  for (const HeterogeneityTest test : kTests) {
    const std::string name(TestName(test));
    // Tests that are not G tests are written in either case; a G test needs data that allowed it,
    // and is null in all three maps otherwise.
    const bool done = g || !IsGTest(test);
    counts[name] = done ? ordered_json(p.Tail(test)) : ordered_json(nullptr);
    used[name] = done ? ordered_json(p.Used(test)) : ordered_json(nullptr);
    pValues[name] = done ? ordered_json(p.PValue(test, h)) : ordered_json(nullptr);
  }
  ordered_json json;
  json["index"] = r;
  json["recombination"] = p.recombination;
  json["counts"] = counts;
  json["replicates"] = used;
  json["p_values"] = pValues;
  // Critical values are held as histogram bins of a tenth of G, so bin 83 is written as 8.3.
  // ReadResultJson repeats this division and compares for exact equality, so the two expressions
  // must stay the same.
  json["critical_g"] = {{"p_0.05", g ? ordered_json(p.critical.p95 / 10.0) : ordered_json(nullptr)},
                        {"p_0.01", g ? ordered_json(p.critical.p99 / 10.0) : ordered_json(nullptr)}};
  json["graph_parameter"] = r == result.graphParameter;
  json["completed"] = p.completed;
  json["max_g_histogram"] = HistogramJson(p.maxGHistogram);
  return json;
}

ordered_json GraphJson(const GraphRecord& graph) {
  ordered_json windows = ordered_json::array();
  // The index is needed because windowPValues runs parallel to windows and must hold an entry for
  // each window.
  for (std::size_t i = 0; i < graph.windows.size(); ++i) {
    const WindowNumbers& w = graph.windows[i];
    ordered_json window;
    window["number"] = w.number;
    window["start"] = w.start;
    // Both ends become doubles before they are added, so the sum cannot overflow an integer and
    // the half is kept: 101 and 200 give 150.5.
    window["midpoint"] = (static_cast<double>(w.start) + static_cast<double>(w.end)) / 2.0;
    window["end"] = w.end;
    window["polymorphisms"] = w.polyCount;
    // The window size is a number of variable sites, not of bases: 3 polymorphisms in a window of
    // 12 sites give 0.25.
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
  // Without G values this is null rather than an empty list, whatever was gathered above.
  json["possible_values"] = graph.withGValues ? possible : ordered_json(nullptr);
  return json;
}

// The rules' counts: which sequences and columns were used, and why columns were skipped.
ordered_json AlignmentJson(const AlignmentCounts& c) {
  ordered_json json;
  json["outgroup"] = c.outgroupName;
  json["ingroup"] = c.ingroupNames;
  json["columns"] = c.alignmentColumns;
  // Two columns, first and then last; ReadAlignment refuses a list of any other length.
  json["region"] = {c.firstColumn, c.lastColumn};
  json["complete_columns"] = c.completeColumns;
  json["skipped_columns"] = {{"gap", c.gapColumns}, {"missing", c.missingColumns}, {"other", c.otherColumns}};
  json["polymorphisms"] = c.polymorphisms;
  json["fixed_differences"] = c.fixedDifferences;
  json["polymorphisms_with_three_or_more_bases"] = c.multiBasePolymorphisms;
  json["polymorphisms_differing_from_the_outgroup"] = c.divergentPolymorphisms;
  // Only with the whole outgroup sample, so that other records keep their bytes.
  if (!c.outgroupNames.empty()) {
    json["outgroup_sample"] = c.outgroupNames;
    json["polymorphic_in_the_outgroup_only"] = c.outgroupPolymorphisms;
  }
  return json;
}

// The observed sites in order: positions, and the classes as one string of P and F.
ordered_json SitesJson(const ObservedData& observed) {
  ordered_json positions = ordered_json::array();
  std::string classes;
  // Sites count from 1, and slot 0 of both arrays is a filler that must not be written. Sites 12,
  // 40 and 77 of classes P, F and P give positions [12, 40, 77] and classes "PFP".
  for (LongInt s = 1; s <= observed.NumVarSites; ++s) {
    positions.push_back(observed.MySiteNumber[static_cast<std::size_t>(s)]);
    classes += observed.MyRealPoly[static_cast<std::size_t>(s)];
  }
  return {{"positions", positions}, {"classes", classes}};
}

// Reading back.

using nlohmann::json;

// The text continues the words "the JSON record", so it must start with a verb. Because this never
// returns, functions with a result may end in a call to it.
[[noreturn]] void Refuse(const std::string& what) { throw ResultJsonError("the JSON record " + what); }

// Reads a required key. A parent that is not an object is refused like a missing key, so callers
// can pass a null value for an absent block and still get a message that names the first key they
// wanted.
template <typename T>
T Get(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) Refuse("has no \"" + std::string(key) + "\"");
  try {
    // bool counts as an integral type in C++, but JSON true is not a number and WholeNumber would
    // give none for it, so it takes the library's conversion below.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // A whole number that fits, never a fraction or one out of range.
      const std::optional<T> number = WholeNumber<T>(object.at(key));
      if (!number) Refuse("has a \"" + std::string(key) + "\" that is not a whole number in range");
      return *number;
    } else {
      return object.at(key).get<T>();
    }
  } catch (const json::exception&) {
    Refuse("has a \"" + std::string(key) + "\" of the wrong kind");
  }
}

// A count that may be null (a G test that was not done): 0 then.
LongInt CountOrZero(const json& object, const char* key) {
  // Only an explicit null becomes 0. A missing key falls through to Get and is refused.
  if (object.is_object() && object.contains(key) && object.at(key).is_null()) return 0;
  return Get<LongInt>(object, key);
}

// Both bounds are allowed values. The value is returned so that the check can wrap a read, and all
// three arguments must have one type, which is why callers write LongInt{1} and not 1.
template <typename T>
T InRange(T value, T low, T high, const char* what) {
  if (value < low || value > high) {
    Refuse("has " + std::string(what) + " " + std::to_string(value) + ", outside " + std::to_string(low) + " to " +
           std::to_string(high));
  }
  return value;
}

ObservedData ReadSites(const json& data) {
  ObservedData observed;
  observed.GeneName = Get<std::string>(data, "gene");
  // When the key is absent, the reference holds a null value that lives as long as the reference
  // does, and the next Get refuses it. Other blocks below are fetched in the same way.
  const json& sites = data.contains("sites") ? data.at("sites") : json();
  const auto positions = Get<std::vector<LongInt>>(sites, "positions");
  const auto classes = Get<std::string>(sites, "classes");
  if (positions.size() != classes.size() || positions.empty()) {
    Refuse("has site positions and classes that do not pair up");
  }
  // Fills slot 0 so that the first site lands at index 1, where SitesJson starts.
  observed.MySiteNumber.assign(1, 0);
  observed.MyRealPoly.assign(1, ' ');
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (classes[i] != 'P' && classes[i] != 'F') Refuse("has a site class other than P or F");
    // Positions must rise strictly: 12, 40, 40 is refused for the repeat just as 12, 40, 31 is for
    // the step back.
    if (i > 0 && positions[i] <= positions[i - 1]) Refuse("has site positions out of order");
    observed.MySiteNumber.push_back(positions[i]);
    observed.MyRealPoly.push_back(classes[i]);
    (classes[i] == 'P' ? observed.NumPoly : observed.NumFixed) += 1;
  }
  observed.NumVarSites = static_cast<LongInt>(positions.size());
  if (observed.NumPoly < 1 || observed.NumFixed < 1) Refuse("needs at least one site of each class");
  // The record states these counts as well as the sites themselves. They are counted afresh from
  // the classes and compared, so a record changed in only one of the two places is refused.
  if (Get<LongInt>(data, "variable_sites") != observed.NumVarSites ||
      Get<LongInt>(data, "polymorphisms") != observed.NumPoly ||
      Get<LongInt>(data, "fixed_differences") != observed.NumFixed) {
    Refuse("has counts of sites that disagree with its sites");
  }
  return observed;
}

RunParameters ReadSettings(const json& p) {
  RunParameters settings;
  settings.IngroupName = Get<std::string>(p, "ingroup_species");
  settings.OutgroupName = Get<std::string>(p, "outgroup_species");
  settings.NumSequences = Get<SmallInt>(p, "sequences");
  settings.NumSites = Get<LongInt>(p, "length");
  settings.NumReps = InRange(Get<LongInt>(p, "replicates"), LongInt{1}, LongInt{1000000000}, "replicates");
  const auto recombination = Get<std::vector<double>>(p, "recombination");
  // Must come before the copy below, which writes one slot for each parameter and relies on there
  // being at most kMaxRecomb.
  InRange(static_cast<int>(recombination.size()), 1, kMaxRecomb, "a number of recombination parameters");
  settings.NumRecomb = static_cast<SmallInt>(recombination.size());
  // The array counts from 1, so the first parameter goes to slot 1.
  for (std::size_t r = 0; r < recombination.size(); ++r) settings.RecombArray[r + 1] = recombination[r];
  return settings;
}

// The recombination parameter comes from the settings at the same place in the list, which ties
// the order of the results to the order of the parameters. With adaptive set, tests may have used
// different numbers of replicates, and these are read one by one.
ParameterResult ReadParameter(const json& entry, double recombination, bool adaptive) {
  ParameterResult p;
  p.recombination = recombination;
  // Exact equality works because both copies were written from a double in a form that reads back
  // unchanged.
  if (Get<double>(entry, "recombination") != recombination) Refuse("has results of another recombination parameter");
  const json& counts = entry.contains("counts") ? entry.at("counts") : json();
  for (const HeterogeneityTest test : kTests) {
    const std::string name(TestName(test));
    // Only a G test may have a null count, which is read as 0; for the other tests a null is
    // refused.
    p.tail.at(TestIndex(test)) = IsGTest(test) ? CountOrZero(counts, name.c_str()) : Get<LongInt>(counts, name.c_str());
  }
  p.completed = Get<LongInt>(entry, "completed");
  for (const LongInt tail : p.tail) InRange(tail, LongInt{0}, p.completed, "a count of replicates at least as extreme");
  const json& histogram = entry.contains("max_g_histogram") ? entry.at("max_g_histogram") : json();
  if (!histogram.is_object()) Refuse("has no \"max_g_histogram\"");
  // Held in long long so that the sum has room even where LongInt is narrower.
  long long total = 0;
  for (const auto& [bin, count] : histogram.items()) {
    std::size_t end = 0;
    int b = -1;
    try {
      // stoi stops at the first character it cannot use and stores that place in end: for "12x"
      // end is 2 but the size is 3, so the key is refused. When stoi throws, as for an empty key,
      // b is still -1 and the range test refuses it even though end equals the size.
      b = std::stoi(bin, &end);
    } catch (const std::exception&) {
      end = 0;
    }
    const std::optional<LongInt> binCount = WholeNumber<LongInt>(count);
    if (end != bin.size() || b < 0 || b >= kHistogramBins || !binCount || *binCount < 0) {
      Refuse("has a histogram bin \"" + bin + "\" that is not a bin 0 to 1000 with a count");
    }
    p.maxGHistogram[static_cast<std::size_t>(b)] = *binCount;
    total += *binCount;
  }
  // Each completed replicate falls in exactly one bin, so 1000 completed replicates need bins that
  // sum to 1000.
  if (total != p.completed) Refuse("has a histogram whose bins do not add up to \"completed\"");
  // Without sequential stopping each test used all the completed replicates; the adaptive branch
  // replaces these values where the record gives a test's own number.
  p.used.fill(p.completed);
  if (adaptive) {
    // Each test's b; the G tests' are null when the data allow no G-test.
    const json& used = entry.contains("replicates") ? entry.at("replicates") : json();
    for (const HeterogeneityTest test : kTests) {
      const std::string name(TestName(test));
      // A G test that was not done keeps the number of completed replicates from the fill above,
      // next to a count of 0.
      if (IsGTest(test) && used.contains(name) && used.at(name).is_null()) continue;
      p.used.at(TestIndex(test)) =
          InRange(Get<LongInt>(used, name.c_str()), LongInt{0}, p.completed, "replicates a test used");
    }
  }
  for (const HeterogeneityTest test : kTests) {
    // Tighter than the check against the completed replicates: with 1000 completed and 400 used, a
    // count of 450 passes the first check and fails here.
    InRange(p.Tail(test), LongInt{0}, p.Used(test), "a count of replicates at least as extreme");
  }
  return p;
}

AlignmentCounts ReadAlignment(const json& a) {
  AlignmentCounts c;
  c.outgroupName = Get<std::string>(a, "outgroup");
  c.ingroupNames = Get<std::vector<std::string>>(a, "ingroup");
  c.alignmentColumns = Get<LongInt>(a, "columns");
  const auto region = Get<std::vector<LongInt>>(a, "region");
  if (region.size() != 2) Refuse("has a region that is not two columns");
  c.firstColumn = region[0];
  c.lastColumn = region[1];
  c.completeColumns = Get<LongInt>(a, "complete_columns");
  const json& skipped = a.contains("skipped_columns") ? a.at("skipped_columns") : json();
  c.gapColumns = Get<LongInt>(skipped, "gap");
  c.missingColumns = Get<LongInt>(skipped, "missing");
  c.otherColumns = Get<LongInt>(skipped, "other");
  c.polymorphisms = Get<LongInt>(a, "polymorphisms");
  c.fixedDifferences = Get<LongInt>(a, "fixed_differences");
  c.multiBasePolymorphisms = Get<LongInt>(a, "polymorphisms_with_three_or_more_bases");
  c.divergentPolymorphisms = Get<LongInt>(a, "polymorphisms_differing_from_the_outgroup");
  // The key's presence marks a record with an outgroup sample. AlignmentJson leaves the key out
  // when the list is empty, so an empty list is refused here, and the first name must be the
  // outgroup named above.
  if (a.contains("outgroup_sample")) {
    c.outgroupNames = Get<std::vector<std::string>>(a, "outgroup_sample");
    if (c.outgroupNames.empty() || c.outgroupNames.front() != c.outgroupName) {
      Refuse("has an outgroup sample that does not start with its outgroup");
    }
    c.outgroupPolymorphisms = Get<LongInt>(a, "polymorphic_in_the_outgroup_only");
    if (c.outgroupPolymorphisms < 0) Refuse("has a negative count of columns polymorphic in the outgroup only");
  }
  return c;
}

}  // namespace

namespace {

// A history's epochs, youngest first; an infinite end is null.
ordered_json EpochsJson(const std::vector<SizeEpoch>& epochs) {
  ordered_json list = ordered_json::array();
  for (const SizeEpoch& epoch : epochs) {
    list.push_back({{"end", std::isinf(epoch.end) ? ordered_json() : ordered_json(epoch.end)},
                    {"coalescence_factor", epoch.factor},
                    {"growth_rate", epoch.growth}});
  }
  return list;
}

// The units entry is there for people who read the record; ReadDemography does not look at it. The
// split time and the epochs are written as they stand in the history, without conversion.
ordered_json DemographyJson(const DemographyRecord& demography) {
  return {{"path", demography.path},
          {"sha256", demography.sha256},
          {"ingroup_deme", demography.ingroup},
          {"outgroup_deme", demography.outgroup},
          {"ancestor_deme", demography.ancestor},
          {"ingroup_size", demography.ingroupSize},
          {"split_generations", demography.splitGenerations},
          {"time_units", "4N generations, N the ingroup's present size"},
          {"split_time", demography.history.splitTime},
          {"ingroup_epochs", EpochsJson(demography.history.ingroup)},
          {"outgroup_epochs", EpochsJson(demography.history.outgroup)},
          {"ancestor_epochs", EpochsJson(demography.history.ancestor)}};
}

}  // namespace

// Gives the demography block alone as compact text on one line; ReadDemographyJson reads this form
// back.
std::string DemographyJsonText(const DemographyRecord& demography) { return DemographyJson(demography).dump(); }

// Keys appear in the order they are assigned, because ordered_json keeps insertion order, so
// moving a statement changes the record's bytes. Optional blocks are left out when they do not
// apply, and the reader takes the presence of the key as the sign that they do.
std::string ResultJsonText(const ResultDocument& document, const StopSource* stop) {
  const GeneResult& result = document.result;
  const RunParameters& p = result.settings;
  ordered_json json;
  json["program"] = "halvorn";
  json["version"] = HalvornVersion();
  json["format_version"] = kResultFormatVersion;
  json["null_model"] = NullModelName(result.nullModel);
  if (document.provenance) {
    json["provenance"] = {{"command", document.provenance->command}, {"time", document.provenance->time}};
  }
  json["seed"] = result.seed;
  json["streams"] = StreamModeName(result.streams);
  json["divergence_time"] = {{"value", result.divergenceTime},
                             {"units", "4N generations"},
                             {"source", result.divergenceGiven ? "given" : "estimated"}};
  if (result.demography) json["demography"] = DemographyJson(*result.demography);
  json["input"] = {
      {"path", result.input.path}, {"absolute_path", result.input.absolutePath}, {"sha256", result.input.sha256}};
  if (result.alignment) json["alignment"] = AlignmentJson(*result.alignment);
  json["report"] = document.reportPath;
  ordered_json recombination = ordered_json::array();
  for (int r = 1; r <= p.NumRecomb; ++r) recombination.push_back(p.RecombArray[static_cast<std::size_t>(r)]);
  json["parameters"] = {{"ingroup_species", p.IngroupName}, {"outgroup_species", p.OutgroupName},
                        {"sequences", p.NumSequences},      {"length", p.NumSites},
                        {"recombination", recombination},   {"replicates", p.NumReps}};
  // Sequential stopping: "replicates" above is the cap, each test's b is in its results.
  if (result.exceedances > 0) json["adaptive"] = {{"exceedances", result.exceedances}, {"cap", p.NumReps}};
  json["data"] = {{"gene", result.observed.GeneName},
                  {"variable_sites", result.observed.NumVarSites},
                  {"polymorphisms", result.observed.NumPoly},
                  {"fixed_differences", result.observed.NumFixed},
                  {"sites", SitesJson(result.observed)}};
  json["observed"] = ObservedJson(result);
  if (result.stopped) {
    json["stopped"] = {{"after_parameter", result.parameters.size()},
                       {"of", p.NumRecomb},
                       {"signal", StopSignalName(result.stopped->signalNumber)}};
  }
  ordered_json results = ordered_json::array();
  // Goes by the results that exist, not by the number of parameters: a run of five parameters
  // stopped after two writes two entries here, while "parameters" still lists five.
  for (int r = 1; r <= static_cast<int>(result.parameters.size()); ++r) results.push_back(ResultJson(result, r));
  json["results"] = results;
  // An index below 1 means that no parameter was chosen for the graphs, and is written as null.
  if (result.graphParameter >= 1) {
    const ParameterResult& graph = result.Parameter(result.graphParameter);
    json["graph_parameter"] = {{"index", result.graphParameter},
                               {"recombination", graph.recombination},
                               {"critical_g_5_percent", graph.critical.p95 / 10.0}};
  } else {
    json["graph_parameter"] = nullptr;
  }
  ordered_json graphs = ordered_json::array();
  for (const GraphRecord& graph : result.graphs) {
    // Asked before each graph, so that a stop request does not have to wait until all the graphs
    // are converted.
    ThrowIfStopRequested(stop);
    graphs.push_back(GraphJson(graph));
  }
  json["graphs"] = graphs;
  if (document.shard) json["shard"] = {{"k", document.shard->k}, {"n", document.shard->n}};
  // Names are kept as typed; bytes that are not UTF-8 are replaced rather than refused.
  return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// The epochs EpochsJson wrote; a null end is +infinity.
std::vector<SizeEpoch> ReadEpochs(const json& demography, const char* key) {
  std::vector<SizeEpoch> epochs;
  for (const json& item : Get<std::vector<json>>(demography, key)) {
    SizeEpoch epoch;
    // An explicit null stands for infinity, which JSON cannot express. A missing "end" is not
    // taken for one: it goes to Get and is refused.
    epoch.end = item.is_object() && item.contains("end") && item.at("end").is_null()
                    ? std::numeric_limits<double>::infinity()
                    : Get<double>(item, "end");
    epoch.factor = Get<double>(item, "coalescence_factor");
    epoch.growth = Get<double>(item, "growth_rate");
    epochs.push_back(epoch);
  }
  return epochs;
}

DemographyRecord ReadDemography(const json& demography) {
  DemographyRecord record;
  record.path = Get<std::string>(demography, "path");
  record.sha256 = Get<std::string>(demography, "sha256");
  record.ingroup = Get<std::string>(demography, "ingroup_deme");
  record.outgroup = Get<std::string>(demography, "outgroup_deme");
  record.ancestor = Get<std::string>(demography, "ancestor_deme");
  record.ingroupSize = Get<double>(demography, "ingroup_size");
  record.splitGenerations = Get<double>(demography, "split_generations");
  record.history.splitTime = Get<double>(demography, "split_time");
  record.history.ingroup = ReadEpochs(demography, "ingroup_epochs");
  record.history.outgroup = ReadEpochs(demography, "outgroup_epochs");
  record.history.ancestor = ReadEpochs(demography, "ancestor_epochs");
  // An empty answer means that the history holds together; otherwise the answer is the reason, and
  // it ends the message.
  const std::string broken = CheckSizeHistory(record.history);
  if (!broken.empty()) Refuse("has a demography that is not a size history: " + broken);
  // Written as "not greater than zero" so that a NaN would fail as well; infinity is caught by the
  // second half.
  if (!(record.ingroupSize > 0.0) || !std::isfinite(record.ingroupSize)) {
    Refuse("has a demography whose ingroup size is not a positive number");
  }
  return record;
}

}  // namespace

// Checks the depth first and parses afterwards, as ReadResultJson does. The block passes the same
// checks as one inside a whole record, except for the comparison with a run's own divergence time
// and null model.
DemographyRecord ReadDemographyJson(std::string_view text) {
  if (!JsonDepthWithin(text)) Refuse("nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    return ReadDemography(json::parse(text.begin(), text.end()));
  } catch (const json::exception& error) {
    Refuse(std::string("is not JSON: ") + error.what());
  }
}

ResultDocument ReadResultJson(std::string_view text) {
  json root;
  if (!JsonDepthWithin(text)) Refuse("nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& error) {
    Refuse(std::string("is not JSON: ") + error.what());
  }
  // The program and the format version are checked before the other keys, so that a record in
  // another format is refused for its version and not for some key it happens to lack.
  if (Get<std::string>(root, "program") != "halvorn") Refuse("was not written by halvorn");
  if (Get<int>(root, "format_version") != kResultFormatVersion) {
    Refuse("has format version " + std::to_string(Get<int>(root, "format_version")) + "; this halvorn reads " +
           std::to_string(kResultFormatVersion));
  }
  ResultDocument document;
  GeneResult& result = document.result;
  const auto model = ParseNullModel(Get<std::string>(root, "null_model"));
  if (!model) Refuse("names an unknown null model");
  result.nullModel = *model;
  if (root.contains("provenance")) {
    const json& provenance = root.at("provenance");
    document.provenance =
        Provenance{Get<std::vector<std::string>>(provenance, "command"), Get<std::string>(provenance, "time")};
  }
  result.seed = Get<std::uint32_t>(root, "seed");
  const json& divergence = root.contains("divergence_time") ? root.at("divergence_time") : json();
  result.divergenceTime = Get<double>(divergence, "value");
  const auto source = Get<std::string>(divergence, "source");
  if (source != "given" && source != "estimated") Refuse("names an unknown divergence time source \"" + source + "\"");
  result.divergenceGiven = source == "given";
  const auto streams = Get<std::string>(root, "streams");
  // The names come from StreamModeName on both the writing and the reading side, so their spelling
  // cannot drift apart.
  if (streams == StreamModeName(StreamMode::kOneStream)) {
    result.streams = StreamMode::kOneStream;
  } else if (streams == StreamModeName(StreamMode::kIndependent)) {
    result.streams = StreamMode::kIndependent;
  } else {
    Refuse("names an unknown stream mode \"" + streams + "\"");
  }
  const json& input = root.contains("input") ? root.at("input") : json();
  result.input = {Get<std::string>(input, "path"), Get<std::string>(input, "absolute_path"),
                  Get<std::string>(input, "sha256")};
  if (root.contains("alignment")) result.alignment = ReadAlignment(root.at("alignment"));
  if (root.contains("demography")) {
    result.demography = ReadDemography(root.at("demography"));
    // A demography goes only with the coalescent model, and its split time is the run's divergence
    // time. Both numbers are written from doubles that read back unchanged, so they can be
    // compared exactly.
    if (result.nullModel != NullModel::kCoalescent || result.divergenceTime != result.demography->history.splitTime) {
      Refuse("has a demography whose split or null model is not the run's");
    }
  }
  document.reportPath = Get<std::string>(root, "report");
  result.settings = ReadSettings(root.contains("parameters") ? root.at("parameters") : json());
  result.observed = ReadSites(root.contains("data") ? root.at("data") : json());
  // Computed from the sites just read. Whether G tests were possible, which decides below if
  // critical values are compared, follows from this and not from the record's own "observed"
  // block.
  result.statistics = ComputeObservedStatistics(result.observed);

  const auto entries = Get<std::vector<json>>(root, "results");
  // A full run has one result for each parameter. A stopped run has as many as it finished, at
  // least 1 and fewer than all: with five parameters, 1 to 4 are accepted.
  int expected = result.settings.NumRecomb;
  if (root.contains("stopped")) {
    const json& stopped = root.at("stopped");
    const int signal = StopSignalNumber(Get<std::string>(stopped, "signal"));
    if (signal == 0) Refuse("names an unknown stop signal");
    if (Get<int>(stopped, "of") != result.settings.NumRecomb) {
      Refuse("says it stopped in a run of another number of recombination parameters");
    }
    expected = InRange(Get<int>(stopped, "after_parameter"), 1, result.settings.NumRecomb - 1,
                       "a stop after recombination parameter");
    result.stopped = RunStop{signal};
  }
  if (static_cast<int>(entries.size()) != expected) {
    Refuse("has " + std::to_string(entries.size()) + " results for " + std::to_string(expected) +
           " recombination parameters");
  }
  // Has to be read before the results: a positive number of exceedances is what tells
  // ReadParameter to read each test's own number of replicates.
  if (root.contains("adaptive")) {
    const json& adaptive = root.at("adaptive");
    result.exceedances = InRange(Get<LongInt>(adaptive, "exceedances"), LongInt{1}, LongInt{1000}, "exceedances");
    if (Get<LongInt>(adaptive, "cap") != result.settings.NumReps) Refuse("names a cap other than its replicates");
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The entries count from 0 and the recombination array from 1, hence i + 1.
    result.parameters.push_back(ReadParameter(entries[i], result.settings.RecombArray[i + 1], result.exceedances > 0));
    InRange(result.parameters.back().completed, LongInt{0}, result.settings.NumReps, "completed replicates");
    // With a fixed number of replicates, a stopped run may hold only parameters that ran to the
    // end. Under sequential stopping the number is a cap, and a parameter may finish below it.
    if (result.stopped && result.exceedances == 0 && result.parameters.back().completed != result.settings.NumReps) {
      Refuse("of a stopped run has a parameter kept without all its replicates");
    }
  }
  // Needs all the histograms in place. The loop below compares what the record says with the
  // critical values and the graph parameter now held in the result.
  SetCriticalValues(result);
  const bool g = result.statistics.GTestsDone();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& critical = entries[i].contains("critical_g") ? entries[i].at("critical_g") : json();
    const CriticalBins& bins = result.parameters[i].critical;
    // Skipped when no G test was done, since the record then holds nulls, which Get<double> would
    // refuse.
    if (g &&
        (Get<double>(critical, "p_0.05") != bins.p95 / 10.0 || Get<double>(critical, "p_0.01") != bins.p99 / 10.0)) {
      Refuse("has critical values that disagree with its histograms");
    }
    // Each entry is checked, so the flag must be true at the chosen parameter and false at the
    // others.
    if (Get<bool>(entries[i], "graph_parameter") != (static_cast<int>(i + 1) == result.graphParameter)) {
      Refuse("names a graph parameter that disagrees with its histograms");
    }
  }

  // Loaded once and shared by all the graphs. It is filled from the result, so it must come after
  // the settings, sites and parameters have been read.
  const auto inputs = std::make_unique<RunResults>();
  LoadGraphInputs(result, *inputs);
  for (const json& graph : Get<std::vector<json>>(root, "graphs")) {
    // Only the window size is taken from a graph; its windows and possible values are not read,
    // and AddGraph is given the size to add the graph to the result.
    const auto w = Get<LongInt>(graph, "window_size");
    InRange(w, LongInt{1}, result.observed.NumVarSites, "a graph window size");
    AddGraph(result, static_cast<SmallInt>(w), *inputs);
  }
  if (root.contains("shard")) {
    const json& shard = root.at("shard");
    const auto k = Get<std::int64_t>(shard, "k");
    const auto n = Get<std::int64_t>(shard, "n");
    // Shards count from 1: 3 of 8 is accepted, 0 of 8 and 9 of 8 are refused. After this check
    // both numbers are positive, so the casts to unsigned keep their values.
    if (n < 1 || k < 1 || k > n) Refuse("names a shard other than K/N with 1 <= K <= N");
    document.shard = Shard{static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(n)};
    if (result.streams != StreamMode::kIndependent) Refuse("is a shard of a run without independent streams");
  }
  return document;
}

}  // namespace halvorn
