// The fast simulation engine: the same replicates as the reference engine,
// draw for draw, at a fraction of its cost.
//
// A replicate depends only on which sites each lineage carries, so this
// engine keeps each lineage's material as an ordered, doubly linked run of
// segments in a pool reused from replicate to replicate, instead of a
// fragment table that is recounted after every event. The counts of the
// lineages in play (number, links, material, lowest and highest number) are
// updated event by event; the recombining lineage is found through a Fenwick
// tree of links over lineage numbers; the carrier of the outgroup's material
// is a flag on its segments; the per-site records are written run by run
// over the overlaps of coalescing lineages only (FastSiteRecords); and each
// variable site is placed by bisection of the running totals of the weights.
// Under the coalescent null model (SimulationSetup::Model) each segment also
// carries the leaves its sites are ancestral to, and every meeting of two
// segments adds to the weights of the runs it covers, so that each site's
// weights come from every branch of its genealogy up to the common ancestor
// of all n + m sequences; the draws are the classic model's, draw for draw.
//
// Invariants between two events of a genealogy, and after it (Verify
// checks them all and throws std::logic_error naming the first one broken):
//  1. Segments: a present lineage's segments form a doubly linked list from
//     its head to its tail in order of position, each 0 <= start < end <=
//     NumSites and ending at or before the next one starts (ordered and
//     disjoint).
//  2. Ownership: every slot of the segment pool belongs to exactly one
//     present lineage or lies on the pool's free list, never both. (The
//     record of an absent number is stale and never read.)
//  3. Spans: a number is present in the lineage index exactly when its
//     lineage owns segments; its span is the start of its first and the end
//     of its last segment, and the index holds end - start - 1 links for it.
//  4. The lineage index agrees with itself: its Fenwick tree holds the
//     running sums of its links, and its counts, lowest and highest numbers
//     and free-number hints agree with its bit sets (FastLineageIndex::Verify).
//  5. Running counts: those of the phase in play (k, links, material) equal
//     their sums over the lineages the phase counts (CountedInPhase); in the
//     outgroup phase the ingroup's counts still equal the ingroup side's.
//  6. Coverage: the ingroup side covers every site before the ancestral
//     phase, the outgroup side every site 1..m times in the outgroup phase
//     (m = NumOutgroup, exactly once for one outgroup sequence), and all
//     lineages together every site in the ancestral phase.
//  7. The outgroup's material: no segment is flagged in the ingroup phase;
//     in the outgroup phase exactly the outgroup side's segments are; in the
//     ancestral phase a site lies in 1..m flagged segments until outgroup
//     material has joined ingroup material there, and in 0..m - 1 afterwards
//     (one outgroup sequence: in one, then in none). No run is joined before
//     the ancestral phase.
//  8. Records: every segment starts and ends at a boundary of the record
//     runs, and the runs follow the boundaries (FastSiteRecords::Verify);
//     after ComputeSiteWeights the running totals are well formed
//     (FastRunningTotals::Verify).
//  9. Leaves: under the coalescent model a segment's sites are ancestral to
//     0..n ingroup and 0..m outgroup sequences, at least one, and it is
//     flagged as the outgroup's material exactly when it holds outgroup
//     sequences alone; under the classic model no segment counts leaves.
// Several outgroup sequences (coalescent model only): the outgroup phase
// starts with m lineages, numbered -1..-m, that coalesce and recombine
// within the outgroup species as the ingroup's do within theirs; a branch
// over all m and no ingroup sequence counts for the fixed-difference weight,
// one over part of the outgroup and all or none of the ingroup for neither.
// With m = 1 the draws are those of a single outgroup lineage, bit for bit.
// Sizes through time (SimulationSetup::History): each phase runs through
// its population's epochs; an event drawn beyond an epoch's end is dropped
// and the wait drawn again from that end (the waits are memoryless). In an
// epoch of constant size the coalescence rate k (k - 1) is multiplied by the
// epoch's factor, which for the ingroup's size is 1 and changes nothing, so
// that a history of constant sizes draws the replicates of no history at
// all, bit for bit. In a growing or shrinking epoch the coalescence wait is
// drawn by inverting its integrated rate and the recombination wait apart;
// the earlier decides the event.
// All storage is sized by the largest replicate seen so far and reused, so
// that steady-state replicates allocate nothing; nothing has a fixed bound.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "sim/fast_lineage_index.h"
#include "sim/fast_running_totals.h"
#include "sim/fast_segment_pool.h"
#include "sim/fast_site_order.h"
#include "sim/fast_site_records.h"
#include "sim/genealogy_event.h"
#include "sim/replicate_simulator.h"
#include "sim/size_history.h"

namespace halvorn {

class FastEngine final : public ReplicateSimulator {
 public:
  // Requires NumSequences >= 2, NumSites >= 2, NumPoly >= 0, NumFixed >= 0
  // and NumPoly + NumFixed >= 1 (throws std::invalid_argument otherwise).
  void Prepare(const SimulationSetup& setup) override;

  // Genealogies and weights until the total polymorphism weight is positive,
  // then the placement.
  void SimulateReplicate(double currentRecomb, RandomStream& random) override;

  std::span<const std::uint8_t> SitePoly() const override;
  std::span<const double> SitePosition() const override;

  // The steps of a replicate, public so that they can be compared one by one
  // with the reference engine.
  //
  // One genealogy: afterwards the per-site records below hold, for sites
  // 1..NumSites, the sum and the latest of the ingroup coalescence times and
  // the time at which the outgroup joined ingroup material (classic model),
  // or the polymorphism and fixed-difference weights themselves, with a
  // latest coalescence time of 0 (coalescent model).
  void SimulateGenealogy(double currentRecomb, RandomStream& random);
  // Index 0..NumSites; entry 0 is 0. After ComputeSiteWeights the
  // polymorphism and fixed-difference tables hold the running totals of the
  // weights. The records are kept per run of sites; these tables are written
  // site by site only when asked for (tests), not in a replicate.
  std::span<const double> SitePolyTime() const;
  std::span<const double> SiteCoalesceTime() const;
  std::span<const double> SiteFixedTime() const;
  // Turns the records into running totals of the weights (SitePolyTime and
  // SiteFixedTime then hold them); true when both totals are above 0.
  bool ComputeSiteWeights();
  // Draws the sites of the NumPoly polymorphisms and the NumFixed fixed
  // differences and sorts them by position. Requires ComputeSiteWeights() ==
  // true.
  void PlaceVariableSites(RandomStream& random);

  // How many genealogies the last SimulateReplicate needed (1 unless a total
  // weight came out 0), and the events of the last SimulateGenealogy.
  LongInt LastReplicateGenealogies() const { return lastGenealogies_; }
  std::int64_t LastGenealogyEvents() const { return lastEvents_; }

  // Segment slots and record runs of the latest genealogy (for benchmarks).
  std::size_t SegmentSlots() const { return pool_.Slots(); }
  LongInt RecordRuns() const { return records_.RunCount(); }

  // Test hook, the same as the reference engine's: called after every event
  // (its counts brought up to date) and at every phase start, with the same
  // events; the engine may be inspected (Verify()) but not changed. Unset,
  // it costs one test per genealogy.
  using EventObserver = std::function<void(const FastEngine&, const GenealogyEvent&)>;
  void SetEventObserver(EventObserver observer) { observer_ = std::move(observer); }

  // Checks the invariants above (after Prepare it has nothing to check);
  // throws std::logic_error naming the first one broken. For tests only: it
  // walks every structure and allocates.
  void Verify() const;

 private:
  using Phase = GenealogyPhase;

  // The counts of the lineages in play in one phase.
  struct Counts {
    LongInt k = 0;
    std::int64_t links = 0;
    std::int64_t material = 0;
  };

  struct Lineage {
    std::int32_t head = FastSegmentPool::kNone;
    std::int32_t tail = FastSegmentPool::kNone;
    LongInt start = 0;
    LongInt end = 0;
  };

  Lineage& LineageOf(LongInt number) {
    std::vector<Lineage>& side = lineages_[number > 0 ? 1 : 0];
    const std::size_t magnitude = static_cast<std::size_t>(number > 0 ? number : -number);
    if (magnitude >= side.size()) [[unlikely]]
      GrowLineages(side, magnitude);
    return side[magnitude];
  }
  static void GrowLineages(std::vector<Lineage>& side, std::size_t magnitude);
  void AddLineage(LongInt number, bool outgroup);

  // The two parts of the total event rate, k(k - 1) and R (L / (NumSites - 1)),
  // in extended precision.
  struct Rates {
    long double coalescence;
    long double recombination;
  };
  Rates RatesOf(const Counts& counts, double recomb, double factor) const;
  static double WaitingTime(const Rates& rates, RandomStream& random);
  static long double ExponentialDraw(RandomStream& random);
  // The genealogy and its events, with or without the observer's calls.
  template <bool kObserved, bool kCoalescent>
  void RunGenealogy(double currentRecomb, RandomStream& random);
  // One phase through its population's epochs, from time t.
  template <bool kObserved, bool kCoalescent>
  void RunPhase(Phase phase, Counts& counts, const std::vector<SizeEpoch>& epochs, double t, double recomb,
                bool belowThreshold, RandomStream& random);
  template <bool kObserved, bool kCoalescent>
  void Event(Phase phase, Counts& counts, const Rates& rates, double t, RandomStream& random);
  template <bool kObserved, bool kCoalescent>
  void EventOfKind(bool coalescence, Phase phase, Counts& counts, double t, RandomStream& random);
  LongInt DrawPresent(LongInt lo, LongInt hi, LongInt other, RandomStream& random) const;
  void LowHigh(Phase phase, LongInt& lo, LongInt& hi) const;

  void Notify(GenealogyEvent::Kind kind, Phase phase, double t, LongInt a1, LongInt a2, LongInt b,
              const Counts& counts) const;

  template <bool kCoalescent>
  void Coalesce(LongInt a1, LongInt a2, double t, Phase phase, Counts& counts);
  void Recombine(LongInt a1, LongInt a2, LongInt b, Counts& counts);

  // Appending to the list that a coalescence builds.
  template <bool kCoalescent>
  void Emit(LongInt start, LongInt end, bool outgroup, std::int16_t leaves, std::int16_t outgroupLeaves);
  template <bool kCoalescent>
  void EmitChain(std::int32_t first, LongInt start, std::int32_t last);

  SimulationSetup setup_;
  double divergenceTime_ = 0.0;  // T, never below 0
  // Each population's epochs (size_history.h): the setup's history, or one
  // constant epoch of factor 1 each.
  std::vector<SizeEpoch> ingroupEpochs_;
  std::vector<SizeEpoch> outgroupEpochs_;
  std::vector<SizeEpoch> ancestorEpochs_;
  bool coalescent_ = false;  // the setup's null model is the coalescent one
  LongInt lastGenealogies_ = 0;
  std::int64_t lastEvents_ = 0;

  FastSegmentPool pool_;
  FastLineageIndex index_;
  FastSiteRecords records_;
  std::vector<Lineage> lineages_[2];  // [0]: negative numbers, [1]: positive; by magnitude
  Counts ingroup_;
  Counts outgroup_;
  Counts ancestral_;
  // The phase in play; false until the first genealogy after Prepare.
  Phase phase_ = Phase::kIngroup;
  bool inGenealogy_ = false;
  EventObserver observer_;

  // The list under construction in a coalescence.
  std::int32_t emitHead_ = FastSegmentPool::kNone;
  std::int32_t emitTail_ = FastSegmentPool::kNone;

  // The running totals of the weights, built by ComputeSiteWeights.
  FastRunningTotals polyTotals_;
  FastRunningTotals fixedTotals_;
  bool weightsComputed_ = false;

  // Site-by-site copies for tests, written on request: the records of the
  // latest genealogy, or after ComputeSiteWeights the running totals
  // (polymorphism and fixed difference). `written_` says which are current.
  static constexpr unsigned kPolyWritten = 1;
  static constexpr unsigned kCoalesceWritten = 2;
  static constexpr unsigned kFixedWritten = 4;
  mutable unsigned written_ = 0;
  mutable std::vector<double> polyTime_;
  mutable std::vector<double> coalesceTime_;
  mutable std::vector<double> fixedTime_;

  FastSiteOrder order_;
  std::vector<double> sitePosition_;
  std::vector<std::uint8_t> sitePoly_;
};

}  // namespace halvorn
