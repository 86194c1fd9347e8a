// A demographic model read from a Demes document (YAML): the part of it the
// two-species null model can hold, as a plain value.
//
// DemesGraph owns the demes in the document's order, every default filled
// in and every time converted to generations (a time in years divided by the
// generation time). Invariants after ReadDemesGraph: deme names unique and
// non-empty; a deme has no ancestor (then its start time is +infinity) or
// one listed before it, whose existence (end time, start time] holds the
// deme's start time; epochs oldest first, their end times strictly
// decreasing, finite and >= 0, the first below the deme's start time; sizes
// finite and > 0; an epoch with an infinite start has a constant size.
// Nothing here reads files: the caller hands in the text.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// A document Halvorn cannot use: its message names the field (as a path,
// e.g. "demes[1].epochs[0].end_size") and says what it takes.
class DemesError : public std::runtime_error {
 public:
  explicit DemesError(const std::string& what) : std::runtime_error(what) {}
};

struct DemesEpoch {
  double endTime = 0.0;      // generations before the present, the epoch's younger end
  double startSize = 0.0;    // individuals at the epoch's older end
  double endSize = 0.0;      // individuals at its younger end
  bool exponential = false;  // sizes change exponentially in between; else startSize == endSize
};

struct DemesDeme {
  std::string name;
  std::string ancestor;            // "" for a deme without an ancestor
  double startTime = 0.0;          // generations; +infinity without an ancestor
  std::vector<DemesEpoch> epochs;  // oldest first
};

struct DemesGraph {
  std::string timeUnits;        // "generations" or "years", as the document says
  double generationTime = 1.0;  // years per generation (1 in generations)
  std::vector<DemesDeme> demes;
};

// Reads a Demes document. Throws DemesError for an invalid document and for
// what the two-species model does not hold: migrations, pulses, more than
// one ancestor, selfing or cloning, size functions other than constant and
// exponential, time units other than generations and years.
DemesGraph ReadDemesGraph(std::string_view text);

}  // namespace halvorn
