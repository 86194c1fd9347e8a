// The sizes of the two species and of their common ancestor through time,
// on the simulation's clock: what the engine needs of a demographic history,
// and the record of where a history came from.
//
// Time runs backwards from the sample (0) and is scaled by the ingroup's
// present size N (individuals, diploid): one unit is 4N generations, so a
// pair of lineages in a population of N(t) individuals coalesces at rate
// 2 N / N(t). An epoch's coalescence factor is N / N(t): 1 for a population
// of the ingroup's present size. Within an epoch the factor at time t is
// `factor * exp(growth * (t - start))`, `start` being the end of the epoch
// before (or the population's first time); growth 0 is a constant size, the
// only kind the engine treats without a single call to exp or log.
//
// Invariants (CheckSizeHistory): splitTime finite and >= 0; every list holds
// at least one epoch, ends strictly increasing, factors finite and > 0,
// growth rates finite; the two species' last epochs end exactly at
// splitTime and their other epochs before it; the ancestor's epochs all end
// after splitTime, its last at +infinity with growth 0.
#pragma once

#include <string>
#include <vector>

namespace halvorn {

struct SizeEpoch {
  double end = 0.0;     // the epoch's older end on the simulation's clock; +infinity for the last
  double factor = 1.0;  // N / N(t) at the epoch's younger end
  double growth = 0.0;  // d log(factor) / dt going back in time; 0: a constant size
};

struct SizeHistory {
  double splitTime = 0.0;           // when the two species' lineages enter the ancestor
  std::vector<SizeEpoch> ingroup;   // from 0 to splitTime
  std::vector<SizeEpoch> outgroup;  // from 0 to splitTime
  std::vector<SizeEpoch> ancestor;  // from splitTime on
};

// The constant-size history of the coalescent null model with this split:
// one epoch of factor 1 in each population.
SizeHistory ConstantSizeHistory(double splitTime);

// A history with where it came from: the file (its path and SHA-256), the
// three populations chosen from it, the ingroup's present size N and the
// split in generations, as the records of a run name them.
struct DemographyRecord {
  std::string path;
  std::string sha256;  // of the file's bytes, 64 lowercase hexadecimal digits
  std::string ingroup;
  std::string outgroup;
  std::string ancestor;
  double ingroupSize = 0.0;       // N, individuals
  double splitGenerations = 0.0;  // generations ago
  SizeHistory history;
};

// Empty when `history` holds the invariants above, else what breaks them.
std::string CheckSizeHistory(const SizeHistory& history);

}  // namespace halvorn
