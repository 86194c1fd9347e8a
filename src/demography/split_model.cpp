/*
 * Turns a parsed Demes graph into the split model. ChooseTwoSpecies settles the two species names,
 * checks that both demes live to the present, reads the ancestor and the split time from the
 * ancestor links and refuses a graph with further demes. AppendEpochs then cuts each deme's epochs
 * to its side of the split and rescales them to units of 4N generations, N being the ingroup's
 * present size. The demes are held as pointers and references into the graph, which therefore has
 * to stay unchanged during the call. CheckSizeHistory comes last, because it tests the converted
 * times.
 */
#include "demography/split_model.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace halvorn {

namespace {

// Points into graph.demes, or is null when no deme has the name. Names are unique, so the first
// match is the only one.
const DemesDeme* Find(const DemesGraph& graph, const std::string& name) {
  for (const DemesDeme& deme : graph.demes) {
    if (deme.name == name) return &deme;
  }
  return nullptr;
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Finds the index by address, not by name: `deme` has to be an element of graph.demes itself,
// because the search has no other stop.
std::string Where(const DemesGraph& graph, const DemesDeme& deme) {
  std::size_t index = 0;
  while (&graph.demes[index] != &deme) ++index;
  return "demes[" + std::to_string(index) + "] (" + Quoted(deme.name) + ")";
}

// Epochs run oldest first, so the last one holds the deme's end. The comparison is exact: a deme
// ending 0.5 generations ago is not present-day.
bool PresentDay(const DemesDeme& deme) { return deme.epochs.back().endTime == 0.0; }

// `option` only tells the user which setting held an unknown name; the other error points at the
// deme in the file.
const DemesDeme& Species(const DemesGraph& graph, const std::string& name, const char* option) {
  const DemesDeme* deme = Find(graph, name);
  if (deme == nullptr) throw DemesError(std::string(option) + ": the Demes file has no deme " + Quoted(name));
  if (!PresentDay(*deme)) {
    throw DemesError(Where(graph, *deme) + ".epochs: a species ends at the present (end_time 0), this one " +
                     std::to_string(deme->epochs.back().endTime) + " generations ago");
  }
  return *deme;
}

// The epochs of `deme` that lie between `from` and `to` generations ago,
// youngest first, in the engine's units (one unit: `scale` generations).
void AppendEpochs(const DemesDeme& deme, long double from, long double to, long double ingroupSize, long double scale,
                  std::vector<SizeEpoch>& out) {
  // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
  // index never wraps inside it.
  for (std::size_t i = deme.epochs.size(); i-- > 0;) {
    const DemesEpoch& epoch = deme.epochs[i];
    const long double younger = epoch.endTime;
    // An epoch stores only its younger end; its older end is the end of the epoch before it or,
    // for the oldest, the deme's start, which may be +infinity.
    const long double older = i == 0 ? static_cast<long double>(deme.startTime) : deme.epochs[i - 1].endTime;
    const long double lo = std::max(younger, from);
    const long double hi = std::min(older, to);
    // Drops epochs outside the range or merely touching it. When one species is also the ancestor,
    // an epoch of 0 to 1000 with a split at 300 yields 0 to 300 in one call and 300 to 1000 in the
    // other.
    if (!(hi > lo)) continue;
    // Going back in time the size moves from endSize towards startSize:
    // N(x) = endSize exp(-r (x - younger)), so the factor grows at rate r.
    long double perGeneration = 0.0L;
    // An epoch with an infinite older end is constant, so the division by its length is never
    // reached for it. With endSize 2000, startSize 1000 and 100 generations the rate is ln 2 /
    // 100, about 0.0069.
    if (epoch.exponential) {
      perGeneration = std::log(static_cast<long double>(epoch.endSize) / static_cast<long double>(epoch.startSize)) /
                      (older - younger);
    }
    // The factor belongs to `lo`, the younger end of the piece kept, not of the whole epoch. In
    // that example with N = 1000 it is 0.5 at the epoch's younger end and about 0.71 when the
    // piece begins 50 generations further back.
    const long double factor =
        ingroupSize / static_cast<long double>(epoch.endSize) * std::exp(perGeneration * (lo - younger));
    // A time is divided by the scale, but a rate per generation is multiplied by it, as one unit
    // spans `scale` generations. An infinite end stays infinite.
    out.push_back(SizeEpoch{static_cast<double>(hi / scale), static_cast<double>(factor),
                            static_cast<double>(perGeneration * scale)});
  }
}

}  // namespace

TwoSpeciesModel ChooseTwoSpecies(const DemesGraph& graph, const std::optional<std::string>& ingroup,
                                 const std::optional<std::string>& outgroup) {
  std::vector<const DemesDeme*> present;
  for (const DemesDeme& deme : graph.demes) {
    if (PresentDay(deme)) present.push_back(&deme);
  }
  std::string ingroupName;
  std::string outgroupName;
  // The missing name can be inferred only when exactly two demes reach the present and the given
  // one is among them.
  const auto other = [&](const std::string& name, const char* option) {
    if (present.size() != 2 || (present[0]->name != name && present[1]->name != name)) {
      throw DemesError("the Demes file holds " + std::to_string(present.size()) +
                       " present-day demes (end_time 0): name the species with " + option);
    }
    return present[0]->name == name ? present[1]->name : present[0]->name;
  };
  if (ingroup && outgroup) {
    ingroupName = *ingroup;
    outgroupName = *outgroup;
  } else if (ingroup) {
    // Checked before `other`, so that a misspelt or extinct deme is reported as such and not as a
    // wrong number of present-day demes.
    Species(graph, *ingroup, "--ingroup-deme");
    ingroupName = *ingroup;
    outgroupName = other(*ingroup, "--outgroup-deme");
  } else if (outgroup) {
    Species(graph, *outgroup, "--outgroup-deme");
    outgroupName = *outgroup;
    ingroupName = other(*outgroup, "--ingroup-deme");
  } else {
    if (present.size() != 2) {
      throw DemesError("the Demes file holds " + std::to_string(present.size()) +
                       " present-day demes (end_time 0): name the species with --ingroup-deme and --outgroup-deme");
    }
    ingroupName = present[0]->name;
    outgroupName = present[1]->name;
  }
  if (ingroupName == outgroupName)
    throw DemesError("the ingroup and the outgroup are both the deme " + Quoted(ingroupName));
  const DemesDeme& in = Species(graph, ingroupName, "--ingroup-deme");
  const DemesDeme& out = Species(graph, outgroupName, "--outgroup-deme");

  // The common ancestor and the split.
  const DemesDeme* ancestor = nullptr;
  double split = 0.0;
  // One species branches off the other, which lives on: the split is the younger one's start. An
  // empty ancestor matches nothing here, since deme names are non-empty.
  if (in.ancestor == out.name) {
    ancestor = &out;
    split = in.startTime;
  } else if (out.ancestor == in.name) {
    ancestor = &in;
    // Two demes without ancestors both hold "", which would compare equal; hence the test for
    // empty.
    split = out.startTime;
  } else if (!in.ancestor.empty() && in.ancestor == out.ancestor) {
    ancestor = Find(graph, in.ancestor);
    if (ancestor == nullptr) throw DemesError("no deme " + Quoted(in.ancestor));  // the reader lets none through
    split = ancestor->epochs.back().endTime;
    for (const DemesDeme* species : {&in, &out}) {
      if (species->startTime != split) {
        throw DemesError(Where(graph, *species) + ".start_time: the two species split from " + Quoted(ancestor->name) +
                         " together, at its end_time");
      }
    }
    // In the two branches above, an ancestor of the ancestor would be a third deme, which the loop
    // below refuses.
    if (!ancestor->ancestor.empty()) {
      throw DemesError(Where(graph, *ancestor) +
                       ".ancestors: the species' common ancestor has no ancestor in Halvorn's null model");
    }
  } else {
    throw DemesError("the species " + Quoted(in.name) + " and " + Quoted(out.name) +
                     " do not split from one common ancestor (or one from the other)");
  }
  for (const DemesDeme& deme : graph.demes) {
    if (&deme != &in && &deme != &out && &deme != ancestor) {
      throw DemesError(Where(graph, deme) + ": a deme that is neither of the two species " + Quoted(in.name) + " and " +
                       Quoted(out.name) + " nor their common ancestor is not held by Halvorn's null model");
    }
  }

  if (ancestor == nullptr) throw DemesError("no common ancestor");
  TwoSpeciesModel model;
  model.ingroup = in.name;
  model.outgroup = out.name;
  model.ancestor = ancestor->name;
  // The last epoch's endSize is the size at the present. It is above 0, so the scale can divide.
  model.ingroupSize = in.epochs.back().endSize;
  model.splitGenerations = split;
  const long double size = model.ingroupSize;
  // With N = 10000 one unit is 40000 generations, and a split 200000 generations ago becomes 5.
  const long double scale = 4.0L * size;
  const long double infinity = std::numeric_limits<long double>::infinity();
  model.history.splitTime = static_cast<double>(static_cast<long double>(split) / scale);
  AppendEpochs(in, 0.0L, split, size, scale, model.history.ingroup);
  AppendEpochs(out, 0.0L, split, size, scale, model.history.outgroup);
  AppendEpochs(*ancestor, split, infinity, size, scale, model.history.ancestor);
  // Times that differ in generations can become equal once scaled and rounded to double, so the
  // history is tested after conversion.
  const std::string fault = CheckSizeHistory(model.history);
  if (!fault.empty())
    throw DemesError("times too close together to tell apart in units of 4N generations (" + fault + ")");
  return model;
}

}  // namespace halvorn
