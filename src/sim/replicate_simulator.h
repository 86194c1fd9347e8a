// The contract between the run driver and a simulation engine.
//
// An engine owns every table a replicate works on; it is prepared once per
// run (Prepare) and then simulates replicate after replicate, reusing its
// memory. After SimulateReplicate the replicate table holds NumPoly + NumFixed
// entries sorted by position: SitePoly()[p] is 1 for a polymorphism and 0 for
// a fixed difference, for p from 1 (index 0 is unused), exactly NumPoly ones.
// Two engines that implement this contract must draw the same values from
// the stream in the same order, so that the same seed gives the same
// replicates whichever engine runs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "sim/null_model.h"
#include "sim/size_history.h"

namespace halvorn {

// Recombination parameters below this keep a lone ingroup lineage (and the
// outgroup sequence before the divergence) from recombining: the ingroup
// phase ends once one lineage is left, and the outgroup phase has no events.
constexpr long double kLeastRecombination = 0.01L;

// The most outgroup sequences the coalescent null model samples, as many as
// the ingroup may hold.
constexpr SmallInt kMaxOutgroupSequences = 500;

struct SimulationSetup {
  SmallInt NumSequences = 0;  // n, 2..500
  LongInt NumSites = 0;       // 10..50000
  LongInt NumPoly = 0;        // >= 1
  LongInt NumFixed = 0;       // >= 1
  // On the simulation's clock (a pair coalesces at rate 2, so one unit is 4N
  // generations); 0 or less starts the ancestral phase at once.
  double DivergenceTime = 0.0;
  // How a genealogy becomes weights (null_model.h). The reference engine
  // knows the classic model only.
  NullModel Model = NullModel::kClassic;
  // The populations' sizes through time (size_history.h, its invariants
  // held); nothing: every population keeps the ingroup's size, the split at
  // DivergenceTime. With a history its splitTime is the split and
  // DivergenceTime is not read. The reference engine takes none.
  std::shared_ptr<const SizeHistory> History = nullptr;
  // m, the outgroup species' sampled sequences, 1..kMaxOutgroupSequences: m
  // lineages that coalesce within the outgroup species before the split.
  // Above 1 the coalescent model only (the classic one knows one outgroup
  // lineage); the fast engine alone takes it.
  SmallInt NumOutgroup = 1;
};

class ReplicateSimulator {
 public:
  virtual ~ReplicateSimulator() = default;

  virtual void Prepare(const SimulationSetup& setup) = 0;
  virtual void SimulateReplicate(double currentRecomb, RandomStream& random) = 0;

  // Flags of the sorted replicate table, index 1..NumPoly + NumFixed.
  virtual std::span<const std::uint8_t> SitePoly() const = 0;
  // Positions of the sorted replicate table, index 1..NumPoly + NumFixed.
  virtual std::span<const double> SitePosition() const = 0;
};

}  // namespace halvorn
