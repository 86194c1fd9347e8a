// What both simulation engines share about a genealogy's course: lineage
// numbers, the three phases, the counts of the lineages in play, and the
// events an engine reports to an observer (tests compare the two engines
// event by event through them).
//
// Lineage numbers are positive on the ingroup side and negative on the
// outgroup side; 0 is never a lineage. A phase counts the lineages it works
// on (CountedInPhase); its counts are k present lineages, L links over their
// spans (end - start - 1 each), M material (the sites they carry, a site
// carried by two lineages counted twice), lo and hi the lowest and highest
// present numbers among them.
#pragma once

#include <cstdint>

#include "common/numeric_types.h"

namespace halvorn {

// Lineage numbers. The data model's numbers are small integers within
// -1000..1000; the engines' tables grow past that range when a genealogy
// needs more, so the numbers are held in 32 bits.
using AlleleNumber = std::int32_t;

// The ingroup sample before the divergence, the outgroup sequence before
// the divergence (on a clock of its own), and every lineage in one
// ancestral population after it.
enum class GenealogyPhase { kIngroup, kOutgroup, kAncestral };

// The lineages a phase counts: positive numbers in the ingroup phase,
// negative ones in the outgroup phase, every number in the ancestral phase.
inline bool CountedInPhase(GenealogyPhase phase, AlleleNumber a) {
  switch (phase) {
    case GenealogyPhase::kIngroup:
      return a > 0;
    case GenealogyPhase::kOutgroup:
      return a < 0;
    case GenealogyPhase::kAncestral:
      break;
  }
  return a != 0;
}

struct AlleleCounts {
  std::int64_t k = 0;
  std::int64_t L = 0;
  std::int64_t M = 0;
  AlleleNumber lo = 0;
  AlleleNumber hi = 0;

  bool operator==(const AlleleCounts&) const = default;
};

// What an engine reports to an observer after every event (its counts
// brought up to date) and at the start of every phase.
struct GenealogyEvent {
  enum class Kind { kPhaseStart, kCoalescence, kRecombination };
  Kind kind = Kind::kPhaseStart;
  GenealogyPhase phase = GenealogyPhase::kIngroup;
  double t = 0.0;       // the clock after the event (the phase's start time)
  AlleleNumber a1 = 0;  // coalescence: the two lineages; recombination: the
  AlleleNumber a2 = 0;  // recombining lineage and the new number
  LongInt b = 0;        // recombination: the breakpoint
  AlleleCounts counts;  // the phase's counts after the event (outgroup: k', L', M', lo', hi')

  bool operator==(const GenealogyEvent&) const = default;
};

}  // namespace halvorn
