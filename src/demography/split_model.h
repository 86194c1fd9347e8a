// The split model read out of a Demes graph: the ingroup, the outgroup and
// the population they descend from, with their sizes in the engine's units.
//
// TwoSpeciesModel owns the names of the three populations, the ingroup's
// present size N and the SizeHistory (sim/size_history.h, its invariants
// held): times in units of 4N generations, each epoch's coalescence factor
// N / N(t). The graph may hold the two species and the ancestor they both
// split from at its end (three demes), or the two species alone, one the
// ancestor of the other (then that one is also the common ancestor); no
// other deme. Both species live to the present (end_time 0).
#pragma once

#include <optional>
#include <string>

#include "demography/demes_graph.h"
#include "sim/size_history.h"

namespace halvorn {

struct TwoSpeciesModel {
  std::string ingroup;
  std::string outgroup;
  std::string ancestor;           // the common ancestor's deme (may be one of the two species)
  double ingroupSize = 0.0;       // N: the ingroup's present size, individuals
  double splitGenerations = 0.0;  // the split, generations ago
  SizeHistory history;
};

// Chooses the species: the names given, else the graph's two present-day
// demes in the order the file lists them (ingroup first). Throws DemesError, naming
// the deme or field, when the graph does not fit the two-species model.
TwoSpeciesModel ChooseTwoSpecies(const DemesGraph& graph, const std::optional<std::string>& ingroup,
                                 const std::optional<std::string>& outgroup);

}  // namespace halvorn
