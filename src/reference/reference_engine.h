// The reference simulation engine: one replicate genealogy of the ingroup
// sample and the outgroup sequence with recombination, written plainly over
// the fragment and lineage tables, and the placement of the variable sites.
// It is the oracle that any faster engine must match draw for draw.
//
// Data owned: the tables of ReferenceFragmentTable (fragments, lineages, site
// records) and the replicate variable-site table SitePosition / SitePoly
// (index 1..NumPoly + NumFixed, entry 0 unused), all sized by Prepare and
// reused by every replicate; in steady state nothing is allocated.
//
// The replicate, in order (T = max(DivergenceTime, 0), R the recombination
// parameter, N = NumSites; every draw is RandomStream::Draw()):
//  1. SimulateGenealogy(R): the ingroup phase (while t < T), the outgroup
//     phase (t restarts at 0, while t < T) and the ancestral phase (t = T,
//     while the material exceeds N). Per event: the waiting time
//     dt = -ln(u) / (k(k-1) + R (L / (N - 1))) (u == 0 is drawn again; dt and
//     t + dt stored as 64-bit); the event type, always drawn (also when P is
//     0 or 1), recombination when u < P = A / (k(k-1) + A),
//     A = R (L / (N - 1)), P stored as 64-bit; then for a coalescence a1
//     drawn as round(u (hi - lo + 1) + lo - 0.5) until a present number comes
//     up, then a2 the same way until a present number other than a1 comes
//     up; for a recombination x = u L (64-bit), a1 the first present number
//     from lo up at which x <= the running sum of span links, the new number
//     (ingroup phase: lowest free positive; outgroup phase: first free
//     negative going down; ancestral phase: by the sign of a1), then
//     b = AlleleStart[a1] + 1 + round(u (AlleleEnd[a1] - AlleleStart[a1] - 1)).
//     k, L, M, lo, hi are those of the phase (RecountAlleles after every
//     event; lo and hi are the lowest and highest present numbers; the
//     ancestral phase starts with the sums of both sides, lo from the
//     outgroup side and hi from the ingroup side). The ingroup phase ends at
//     once when R < kLeastRecombination (0.01) and k = 1, the outgroup phase
//     when R < kLeastRecombination; a waiting time that reaches T ends its
//     phase without the event.
//     Rounding is to nearest, halves to even; intermediate arithmetic is in
//     extended precision.
//  2. ComputeSiteWeights: records -> weights -> running totals.
//  3. If either total is not above 0, steps 1 and 2 are done again (further
//     draws) before any placement draw.
//  4. PlaceVariableSites: for each polymorphism u, x = u * total (64-bit),
//     the site s with total[s-1] <= x < total[s], then u' and the position
//     s + u' (64-bit); the same for each fixed difference; then
//     SortVariableSites (see reference_site_placement.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "reference/reference_fragment_table.h"
#include "sim/genealogy_event.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

class ReferenceEngine final : public ReplicateSimulator {
 public:
  ReferenceEngine();
  // Initial table capacities (they grow on demand; see ReferenceFragmentTable).
  ReferenceEngine(std::int64_t fragmentCapacity, AlleleNumber numberCapacity);

  // ReplicateSimulator. Prepare requires NumSequences >= 2, NumSites >= 2,
  // NumPoly >= 0 and NumFixed >= 0 with NumPoly + NumFixed >= 1 (throws
  // std::invalid_argument otherwise). SimulateReplicate = SimulateGenealogy, then
  // ComputeSiteWeights, repeated until it returns true, then
  // PlaceVariableSites.
  void Prepare(const SimulationSetup& setup) override;
  void SimulateReplicate(double currentRecomb, RandomStream& random) override;
  // Index 0..NumPoly + NumFixed; entry 0 unused.
  std::span<const std::uint8_t> SitePoly() const override { return sitePoly_; }
  std::span<const double> SitePosition() const override { return sitePosition_; }

  // The steps of one replicate, for tests that compare engines.
  // One genealogy; afterwards every site lies in exactly one fragment and
  // the records below hold what the genealogy recorded (index 0..NumSites,
  // entry 0 is 0).
  void SimulateGenealogy(double currentRecomb, RandomStream& random);
  std::span<const double> SitePolyTime() const { return tables_.SitePolyTime(); }
  std::span<const double> SiteCoalesceTime() const { return tables_.SiteCoalesceTime(); }
  std::span<const double> SiteFixedTime() const { return tables_.SiteFixedTime(); }
  // Turns the records into running totals of the weights (SitePolyTime and
  // SiteFixedTime then hold them); true when both totals are above 0.
  bool ComputeSiteWeights();
  // The placement draws and the sort. Requires ComputeSiteWeights() == true.
  void PlaceVariableSites(RandomStream& random);

  // How many genealogies the last SimulateReplicate needed (1 unless a
  // total weight came out 0).
  LongInt LastReplicateGenealogies() const { return lastGenealogies_; }
  // Events of the last SimulateGenealogy.
  std::int64_t LastGenealogyEvents() const { return lastEvents_; }
  // The divergence time the genealogy uses: max(DivergenceTime, 0).
  double GenealogyDivergenceTime() const { return divergence_; }

  // Test hook: called after every event and at every phase start; the
  // tables may be inspected (Tables().Verify()) but not changed.
  using EventObserver = std::function<void(const ReferenceEngine&, const GenealogyEvent&)>;
  void SetEventObserver(EventObserver observer) { observer_ = std::move(observer); }
  const ReferenceFragmentTable& Tables() const { return tables_; }

 private:
  double WaitingTime(const AlleleCounts& c, double recomb, RandomStream& random) const;
  bool DrawIsRecombination(const AlleleCounts& c, double recomb, RandomStream& random) const;
  AlleleNumber DrawPresentNumber(const AlleleCounts& c, AlleleNumber other, RandomStream& random) const;
  AlleleNumber ChooseRecombiningAllele(const AlleleCounts& c, RandomStream& random) const;
  LongInt DrawBreakpoint(AlleleNumber a1, RandomStream& random) const;
  // One event of a phase at time t: its draws, the table operation, the
  // recount and the observer's call.
  void Event(GenealogyPhase phase, AlleleCounts& counts, double t, double recomb, RandomStream& random);
  void Notify(GenealogyEvent::Kind kind, GenealogyPhase phase, double t, AlleleNumber a1, AlleleNumber a2, LongInt b,
              const AlleleCounts& counts) const;

  SimulationSetup setup_;
  double divergence_ = 0.0;
  LongInt numVarSites_ = 0;
  ReferenceFragmentTable tables_;
  std::vector<double> sitePosition_;  // 0..NumVarSites
  std::vector<std::uint8_t> sitePoly_;
  LongInt lastGenealogies_ = 0;
  std::int64_t lastEvents_ = 0;
  EventObserver observer_;
};

// A new reference engine, as a SimulatorMaker (sim/simulation_engines.h).
std::unique_ptr<ReplicateSimulator> MakeReferenceSimulator();

}  // namespace halvorn
