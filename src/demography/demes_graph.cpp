/*
 * Parses a Demes document in YAML into a DemesGraph and refuses what the null model cannot hold,
 * with a DemesError that names the field by its path. ReadDemesGraph settles the time units,
 * events and defaults first, then has ReadDeme build the demes in document order, each looking up
 * its ancestor among those already in the graph. Defaults pass from document to deme to epoch, the
 * nearest one winning. Times stay in the document's units until ReadDeme divides them by the
 * generation time.
 */
#include "demography/demes_graph.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

namespace halvorn {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Being noreturn, it lets callers use an optional right after the check that refuses an empty one.
[[noreturn]] void Refuse(const std::string& field, const std::string& what) { throw DemesError(field + ": " + what); }

// Child and Item build the paths that messages show, such as demes[1].epochs[0].end_time; list
// items count from 0.
std::string Child(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string Item(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Refuses a key of a mapping not in `known`.
void KnownKeys(const YAML::Node& node, const std::string& path, std::initializer_list<const char*> known) {
  // An empty document loads as a null node and is refused here as well.
  if (!node.IsMap()) Refuse(path.empty() ? "document" : path, "must be a mapping");
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    bool found = false;
    for (const char* name : known) found = found || key == name;
    if (!found) Refuse(Child(path, key), "is not a field of a Demes document here");
  }
}

// An absent field gives nullopt, so the caller can apply a default; a field present but null is no
// scalar and is refused. Infinity can come back from here, so callers that need a finite value
// test for it themselves.
std::optional<double> Number(const YAML::Node& node, const std::string& field) {
  if (!node) return std::nullopt;
  if (!node.IsScalar()) Refuse(field, "must be a number");
  const std::string& text = node.Scalar();
  // yaml-cpp reads infinity in its YAML spelling (.inf), so the word is matched by hand.
  if (text == "Infinity" || text == "infinity") return kInfinity;
  double value = 0.0;
  if (!YAML::convert<double>::decode(node, value) || std::isnan(value))
    Refuse(field, "must be a number, not '" + text + "'");
  return value;
}

std::optional<std::string> Text(const YAML::Node& node, const std::string& field) {
  if (!node) return std::nullopt;
  if (!node.IsScalar()) Refuse(field, "must be a string");
  return node.Scalar();
}

// The fields an epoch may take, given or defaulted.
struct EpochFields {
  // Still in the document's time units, given or defaulted; ReadDeme converts it.
  std::optional<double> endTime;
  std::optional<double> startSize;
  std::optional<double> endSize;
  std::optional<std::string> sizeFunction;
  std::optional<double> selfingRate;
  std::optional<double> cloningRate;
};

// Starts from a copy of `defaults` and overwrites just the fields present in `node`. The same
// function reads the document's defaults, a deme's defaults and the epochs themselves, which is
// how the three levels stack.
EpochFields ReadEpochFields(const YAML::Node& node, const std::string& path, const EpochFields& defaults) {
  KnownKeys(node, path, {"end_time", "start_size", "end_size", "size_function", "selfing_rate", "cloning_rate"});
  EpochFields fields = defaults;
  if (auto v = Number(node["end_time"], Child(path, "end_time"))) fields.endTime = v;
  if (auto v = Number(node["start_size"], Child(path, "start_size"))) fields.startSize = v;
  if (auto v = Number(node["end_size"], Child(path, "end_size"))) fields.endSize = v;
  if (auto v = Text(node["size_function"], Child(path, "size_function"))) fields.sizeFunction = v;
  if (auto v = Number(node["selfing_rate"], Child(path, "selfing_rate"))) fields.selfingRate = v;
  if (auto v = Number(node["cloning_rate"], Child(path, "cloning_rate"))) fields.cloningRate = v;
  return fields;
}

// An absent rate and a rate of 0 pass. The range is tested first, so 1.5 is reported as out of
// range and 0.5 as something the model does not hold.
void CheckRate(const std::optional<double>& rate, const std::string& field) {
  if (!rate) return;
  if (!(*rate >= 0.0 && *rate <= 1.0)) Refuse(field, "must lie from 0 to 1");
  if (*rate > 0.0) Refuse(field, "above 0 is not held by Halvorn's null model (a randomly mating population)");
}

// The finiteness test is needed because Number lets Infinity through.
void CheckSize(double size, const std::string& field) {
  if (!std::isfinite(size) || !(size > 0.0)) Refuse(field, "must be a finite number of individuals above 0");
}

// Compares plain character ranges, so the result does not depend on the locale and accented
// letters are refused.
bool IsName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The deme-level fields a deme takes from the top-level defaults.
struct DemeDefaults {
  // Kept in the document's units; ReadDeme divides its own copy, so the default is not converted
  // twice.
  std::optional<double> startTime;
  std::optional<YAML::Node> ancestors;
  std::optional<YAML::Node> proportions;
};

// `graph` holds the demes read before this one, with their times already converted. The new deme
// is returned for the caller to append, so it can neither name itself as ancestor nor clash with
// its own name.
DemesDeme ReadDeme(const YAML::Node& node, const std::string& path, const DemeDefaults& demeDefaults,
                   const EpochFields& epochDefaults, const DemesGraph& graph, double generationTime) {
  KnownKeys(node, path, {"name", "description", "ancestors", "proportions", "start_time", "epochs", "defaults"});
  DemesDeme deme;
  const std::optional<std::string> name = Text(node["name"], Child(path, "name"));
  if (!name) Refuse(Child(path, "name"), "is required");
  if (!IsName(*name))
    Refuse(Child(path, "name"), "'" + *name + "' is not a name (letters, digits and _, not first a digit)");
  for (const DemesDeme& other : graph.demes) {
    if (other.name == *name) Refuse(Child(path, "name"), "'" + *name + "' names two demes");
  }
  deme.name = *name;
  // Read just to refuse a description that is no string; the text is not kept.
  if (node["description"]) Text(node["description"], Child(path, "description"));

  // Ancestors: at most one, listed before.
  const std::string ancestorsPath = Child(path, "ancestors");
  // A key present in the deme wins over the default even when it is null or an empty list, which
  // is how a deme opts out of a default ancestor.
  YAML::Node ancestors = node["ancestors"] ? node["ancestors"] : demeDefaults.ancestors.value_or(YAML::Node());
  // Points into graph.demes; it stays valid because the graph does not grow until this function
  // has returned.
  const DemesDeme* ancestor = nullptr;
  if (ancestors && !ancestors.IsNull()) {
    if (!ancestors.IsSequence()) Refuse(ancestorsPath, "must be a list of deme names");
    if (ancestors.size() > 1) {
      Refuse(ancestorsPath,
             "more than one ancestor (admixture) is not held by Halvorn's null model: a deme takes at "
             "most one");
    }
    if (ancestors.size() == 1) {
      const std::string ancestorName = *Text(ancestors[0], Item(ancestorsPath, 0));
      // Names are unique among the demes read so far, so at most one matches.
      for (const DemesDeme& other : graph.demes) {
        if (other.name == ancestorName) ancestor = &other;
      }
      if (ancestor == nullptr) Refuse(Item(ancestorsPath, 0), "'" + ancestorName + "' is not a deme listed before");
      deme.ancestor = ancestorName;
    }
  }
  YAML::Node proportions = node["proportions"] ? node["proportions"] : demeDefaults.proportions.value_or(YAML::Node());
  if (proportions && !proportions.IsNull()) {
    const std::string field = Child(path, "proportions");
    // A default of [1] also reaches a deme without an ancestor and is refused there, unless the
    // deme sets its own proportions to null or an empty list.
    if (!proportions.IsSequence() || proportions.size() != (ancestor != nullptr ? 1U : 0U)) {
      Refuse(field, "must hold one proportion per ancestor");
    }
    if (ancestor != nullptr && Number(proportions[0], Item(field, 0)).value_or(0.0) != 1.0) {
      Refuse(Item(field, 0), "must be 1 for a deme's one ancestor");
    }
  }

  // Start time: infinite without an ancestor, the ancestor's end by default.
  std::optional<double> startTime = Number(node["start_time"], Child(path, "start_time"));
  if (!startTime) startTime = demeDefaults.startTime;
  // Own and default start times are both in document units at this point, so one division serves
  // either: 50000 years at 25 years a generation become 2000. Infinity stays infinity.
  if (startTime) *startTime /= generationTime;
  const std::string startPath = Child(path, "start_time");
  if (ancestor == nullptr) {
    if (startTime && !std::isinf(*startTime)) Refuse(startPath, "a deme without an ancestor starts at infinity");
    deme.startTime = kInfinity;
  } else {
    // The last epoch exists because a deme without epochs is refused below, and its end is already
    // in generations. For an ancestor that lasts to 0 the default start is 0, which leaves no room
    // for an epoch, so such a deme needs a start_time of its own.
    const double ancestorEnd = ancestor->epochs.back().endTime;
    deme.startTime = startTime.value_or(ancestorEnd);
    if (!std::isfinite(deme.startTime)) Refuse(startPath, "a deme with an ancestor starts at a finite time");
    // The start may equal the ancestor's end but not its start, so the ancestor has existed for
    // some time before the split. As ends are never negative, this also rules out a negative
    // start.
    if (!(deme.startTime >= ancestorEnd && deme.startTime < ancestor->startTime)) {
      Refuse(startPath, "must lie when the ancestor '" + ancestor->name +
                            "' exists (after its end_time, before its "
                            "start_time)");
    }
  }

  // Epochs, oldest first, with the deme's then the document's defaults.
  EpochFields defaults = epochDefaults;
  if (const YAML::Node own = node["defaults"]) {
    const std::string defaultsPath = Child(path, "defaults");
    KnownKeys(own, defaultsPath, {"epoch"});
    // The deme's defaults are laid over the document's, so a field the deme leaves out still comes
    // from the document.
    if (own["epoch"]) defaults = ReadEpochFields(own["epoch"], Child(defaultsPath, "epoch"), epochDefaults);
  }
  const YAML::Node epochs = node["epochs"];
  const std::string epochsPath = Child(path, "epochs");
  if (!epochs || !epochs.IsSequence() || epochs.size() == 0) Refuse(epochsPath, "must list at least one epoch");
  // Starting from the deme's start time lets one comparison serve the first epoch and the later
  // ones alike.
  double previousEnd = deme.startTime;
  std::optional<double> previousSize;
  for (std::size_t i = 0; i < epochs.size(); ++i) {
    const std::string epochPath = Item(epochsPath, i);
    // Defaults apply to each epoch in turn: a default end_time reaching two epochs gives both the
    // same end, and the second is refused below.
    const EpochFields fields = ReadEpochFields(epochs[i], epochPath, defaults);
    CheckRate(fields.selfingRate, Child(epochPath, "selfing_rate"));
    CheckRate(fields.cloningRate, Child(epochPath, "cloning_rate"));
    DemesEpoch epoch;
    // The last epoch ends at 0 unless told.
    const std::optional<double> end =
        fields.endTime ? fields.endTime : (i + 1 == epochs.size() ? std::optional(0.0) : std::nullopt);
    // An earlier epoch has no natural end, so neither its own fields nor the defaults may leave it
    // out.
    if (!end) Refuse(Child(epochPath, "end_time"), "is required for an epoch before the last");
    epoch.endTime = *end / generationTime;
    if (!std::isfinite(epoch.endTime) || epoch.endTime < 0.0) {
      Refuse(Child(epochPath, "end_time"), "must be a finite time at or after 0");
    }
    // The strict comparison gives each epoch a length above 0 and keeps the list running from
    // oldest to youngest: a start of 2000 with ends 500 and 0 passes, a repeated 500 does not.
    if (!(epoch.endTime < previousEnd)) {
      Refuse(Child(epochPath, "end_time"),
             i == 0 ? "must come before the deme's start_time" : "must come before the end_time of the epoch before");
    }
    // A start_size, own or defaulted, comes first. Without one, the first epoch takes its end_size
    // and a later epoch carries on from the size before it. With start_size 1000 in the first
    // epoch and just end_size 5000 in the second, the first stays at 1000 and the second grows
    // from 1000 to 5000.
    const std::optional<double> startSize =
        fields.startSize ? fields.startSize : (i == 0 ? fields.endSize : previousSize);
    if (!startSize) Refuse(Child(epochPath, "start_size"), "is required for the first epoch (or its end_size)");
    epoch.startSize = *startSize;
    epoch.endSize = fields.endSize.value_or(epoch.startSize);
    CheckSize(epoch.startSize, Child(epochPath, "start_size"));
    CheckSize(epoch.endSize, Child(epochPath, "end_size"));
    // Left out, the function follows from the sizes: 1000 to 1000 is constant, 1000 to 5000
    // exponential.
    const std::string function =
        fields.sizeFunction.value_or(epoch.startSize == epoch.endSize ? "constant" : "exponential");
    if (function == "constant") {
      if (epoch.startSize != epoch.endSize)
        Refuse(Child(epochPath, "end_size"), "a constant epoch keeps its start_size");
    } else if (function == "exponential") {
      // Equal sizes clear the flag even when the document says exponential, since nothing grows.
      epoch.exponential = epoch.startSize != epoch.endSize;
    } else {
      Refuse(Child(epochPath, "size_function"),
             "'" + function + "' is not held by Halvorn's null model: it takes constant or exponential");
    }
    // previousEnd is infinite just for the first epoch of a deme without an ancestor. A change of
    // size spread over endless time has no usable growth rate.
    if (std::isinf(previousEnd) && epoch.startSize != epoch.endSize) {
      Refuse(Child(epochPath, "end_size"), "an epoch that starts at infinity must keep a constant size");
    }
    // Updated after the checks, which need the values of the epoch before.
    previousEnd = epoch.endTime;
    previousSize = epoch.endSize;
    deme.epochs.push_back(epoch);
  }
  return deme;
}

// An absent field, a null or an empty list passes, so a document that spells out that it has no
// events is accepted.
void RefuseEvents(const YAML::Node& node, const std::string& field, const std::string& what) {
  if (!node || node.IsNull()) return;
  if (!node.IsSequence()) Refuse(field, "must be a list");
  if (node.size() > 0) Refuse(field, what + " are not held by Halvorn's null model: the species exchange no genes");
}

}  // namespace

DemesGraph ReadDemesGraph(std::string_view text) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& error) {
    // yaml-cpp counts lines from 0, hence the + 1.
    throw DemesError("not a YAML document: line " + std::to_string(error.mark.line + 1) + ": " + error.msg);
  }
  // Looking into nodes can throw as well, so the walk has a handler of its own, whose message
  // tells a document of the wrong shape from text that is not YAML.
  try {
    // description, doi and metadata are accepted here but not looked at further.
    KnownKeys(root, "",
              {"description", "doi", "time_units", "generation_time", "defaults", "metadata", "demes", "migrations",
               "pulses"});
    DemesGraph graph;
    const std::optional<std::string> units = Text(root["time_units"], "time_units");
    if (!units) Refuse("time_units", "is required (generations or years)");
    graph.timeUnits = *units;
    const std::optional<double> generationTime = Number(root["generation_time"], "generation_time");
    if (*units == "generations") {
      // A generation_time of 1 is redundant here but allowed; another value would contradict the
      // units.
      if (generationTime && *generationTime != 1.0)
        Refuse("generation_time", "must be 1 when time_units is generations");
    } else if (*units == "years") {
      if (!generationTime) Refuse("generation_time", "is required when time_units is years");
      if (!std::isfinite(*generationTime) || !(*generationTime > 0.0)) {
        Refuse("generation_time", "must be a finite number of years above 0");
      }
      // The divisor for each time in the document: at 25, an end_time of 1000 years becomes 40
      // generations.
      graph.generationTime = *generationTime;
    } else {
      Refuse("time_units", "'" + *units + "' is not held: Halvorn takes generations, or years with generation_time");
    }
    // Checked before the demes, so a document with events is refused for them first.
    RefuseEvents(root["migrations"], "migrations", "migrations");
    RefuseEvents(root["pulses"], "pulses", "pulses");

    EpochFields epochDefaults;
    DemeDefaults demeDefaults;
    if (const YAML::Node defaults = root["defaults"]) {
      // Defaults for migrations and pulses are let through unread: with no such events they have
      // nothing to apply to.
      KnownKeys(defaults, "defaults", {"epoch", "deme", "migration", "pulse"});
      if (defaults["epoch"]) epochDefaults = ReadEpochFields(defaults["epoch"], "defaults.epoch", {});
      if (const YAML::Node deme = defaults["deme"]) {
        KnownKeys(deme, "defaults.deme", {"description", "ancestors", "proportions", "start_time"});
        demeDefaults.startTime = Number(deme["start_time"], "defaults.deme.start_time");
        // Stored only when present, so that ReadDeme can tell a missing default from a given one.
        if (deme["ancestors"]) demeDefaults.ancestors = deme["ancestors"];
        if (deme["proportions"]) demeDefaults.proportions = deme["proportions"];
      }
    }
    const YAML::Node demes = root["demes"];
    if (!demes || !demes.IsSequence() || demes.size() == 0) Refuse("demes", "must list at least one deme");
    for (std::size_t i = 0; i < demes.size(); ++i) {
      // The demes go in one at a time because each ReadDeme searches those before it; a deme
      // listed ahead of its ancestor is therefore refused.
      graph.demes.push_back(
          ReadDeme(demes[i], Item("demes", i), demeDefaults, epochDefaults, graph, graph.generationTime));
    }
    return graph;
  } catch (const YAML::Exception& error) {
    throw DemesError("not a Demes document: line " + std::to_string(error.mark.line + 1) + ": " + error.msg);
  }
}

}  // namespace halvorn
