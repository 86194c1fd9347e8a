/*
 * Simulates replicates of the null model: a genealogy with recombination over all sites, then
 * variable sites placed on it in proportion to branch time. Prepare must come first; it checks the
 * setup and sizes tables that later replicates reuse. SimulateReplicate then repeats the genealogy
 * until ComputeSiteWeights finds positive weight of both kinds, and PlaceVariableSites draws the
 * positions. The lineage table, segment pool, index and Counts describe the same set of lineages,
 * so Coalesce and Recombine must update them together. Results depend on the order of draws: an
 * added or moved draw shifts those after it.
 */
#include "sim/fast_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "sim/fast_draw_rounding.h"
#include "sim/null_model.h"

namespace halvorn {

namespace {

constexpr std::int32_t kNone = FastSegmentPool::kNone;

// Gaps between neighbouring sites in a span of end - start sites, where a recombination can fall:
// 99 for a span 0 to 100, 0 for a single site. Widened before subtracting so that sums over many
// lineages stay in 64 bits.
inline std::int64_t LinksOf(LongInt start, LongInt end) { return std::int64_t{end} - start - 1; }

// The coalescent null model's kinds of branch, by the leaves below (`in` of
// the n ingroup sequences, `out` of the m outgroup ones): some but not all of
// the ingroup (polymorphism, whatever the outgroup); all of the ingroup and
// none of the outgroup, or all of the outgroup and none of the ingroup
// (fixed difference). A branch over part of the outgroup and all or none of
// the ingroup makes a column polymorphic in the outgroup alone: neither.
inline int PolyBranch(int in, int n) { return in > 0 && in < n ? 1 : 0; }
// With n = 4 and m = 1, (4, 0) and (0, 1) count as fixed, while (4, 1), the whole sample, does
// not. Since m is at least 1, the second test cannot match a branch with no leaves.
inline int FixedBranch(int in, int out, int n, int m) { return (in == n && out == 0) || (in == 0 && out == m) ? 1 : 0; }

}  // namespace

void FastEngine::Prepare(const SimulationSetup& setup) {
  // At least two sites are needed because RatesOf divides by NumSites - 1. More than one outgroup
  // sequence is accepted for the coalescent model alone: the classic branch of Coalesce records
  // nothing when outgroup lineages meet.
  if (setup.NumSequences < 2 || setup.NumSites < 2 || setup.NumPoly < 0 || setup.NumFixed < 0 ||
      setup.NumPoly + setup.NumFixed < 1 || setup.NumOutgroup < 1 ||
      (setup.NumOutgroup > 1 && setup.Model != NullModel::kCoalescent)) {
    throw std::invalid_argument("simulation setup out of range");
  }
  setup_ = setup;
  lastGenealogies_ = 0;
  lastEvents_ = 0;
  inGenealogy_ = false;
  // A size history brings its own split time, and the setup's DivergenceTime is then ignored.
  // Without one, a negative estimate becomes 0, and the ingroup and outgroup phases end before
  // their first draw.
  if (setup.History) {
    const std::string fault = CheckSizeHistory(*setup.History);
    if (!fault.empty()) throw std::invalid_argument("size history: " + fault);
    divergenceTime_ = setup.History->splitTime;
    ingroupEpochs_ = setup.History->ingroup;
    outgroupEpochs_ = setup.History->outgroup;
    ancestorEpochs_ = setup.History->ancestor;
  } else {
    divergenceTime_ = std::max(setup.DivergenceTime, 0.0);
    const SizeHistory constant = ConstantSizeHistory(divergenceTime_);
    ingroupEpochs_ = constant.ingroup;
    outgroupEpochs_ = constant.outgroup;
    ancestorEpochs_ = constant.ancestor;
  }
  coalescent_ = setup.Model == NullModel::kCoalescent;
  // One extra entry because sites are numbered from 1; entry 0 is unused. The tables of variable
  // sites below follow the same rule.
  const std::size_t sites = static_cast<std::size_t>(setup.NumSites) + 1;
  polyTime_.assign(sites, 0.0);
  coalesceTime_.assign(sites, 0.0);
  fixedTime_.assign(sites, 0.0);
  const std::size_t variable = static_cast<std::size_t>(setup.NumPoly) + static_cast<std::size_t>(setup.NumFixed);
  sitePosition_.assign(variable + 1, 0.0);
  sitePoly_.assign(variable + 1, 0);
  // Nothing recorded yet: the site tables read as 0 until the first genealogy.
  records_.Reset(setup.NumSites);
  polyTotals_.Reset();
  fixedTotals_.Reset();
  weightsComputed_ = false;
  written_ = 0;
  // Pieces of the running totals: at most one per site, in practice a few
  // per stretch of equal weight; the table grows if a replicate needs more.
  const std::size_t pieces = std::min<std::size_t>(sites, 4096);
  polyTotals_.Reserve(pieces);
  fixedTotals_.Reserve(pieces);
  // Lineage numbers: recombinations hand out numbers beyond n; start with
  // room for a few times n so that the tables rarely need to grow.
  const std::size_t lineages = 4 * static_cast<std::size_t>(std::max(setup.NumSequences, setup.NumOutgroup)) + 64;
  // The tables only grow here, so a smaller setup after a larger one keeps the room already
  // allocated.
  for (std::vector<Lineage>& side : lineages_) {
    if (side.size() < lineages) side.resize(lineages);
  }
}

std::span<const std::uint8_t> FastEngine::SitePoly() const { return sitePoly_; }
std::span<const double> FastEngine::SitePosition() const { return sitePosition_; }

// Makes `magnitude` a valid index and at least doubles the table, so repeated growth stays cheap:
// 104 entries asked for number 104 become 208. References into the side are invalid afterwards.
void FastEngine::GrowLineages(std::vector<Lineage>& side, std::size_t magnitude) {
  side.resize(std::max(magnitude + 1, side.size() * 2));
}

// A sampled sequence starts as one segment over all sites, which is both head and tail of its
// chain. In the coalescent model it also counts itself as the one leaf below it, on its own side.
void FastEngine::AddLineage(LongInt number, bool outgroup) {
  const LongInt sites = setup_.NumSites;
  const std::int32_t segment = coalescent_
                                   ? pool_.Acquire(0, sites, outgroup, static_cast<std::int16_t>(outgroup ? 0 : 1),
                                                   static_cast<std::int16_t>(outgroup ? 1 : 0))
                                   : pool_.Acquire(0, sites, outgroup);
  Lineage& lineage = LineageOf(number);
  lineage = Lineage{segment, segment, 0, sites};
  index_.Add(number, LinksOf(0, sites));
}

// Rejected genealogies still use up draws, and lastGenealogies_ counts them along with the
// accepted one. Without positive totals of both kinds, placing a site would have no weight to draw
// from.
void FastEngine::SimulateReplicate(double currentRecomb, RandomStream& random) {
  lastGenealogies_ = 0;
  do {
    SimulateGenealogy(currentRecomb, random);
    ++lastGenealogies_;
  } while (!ComputeSiteWeights());
  PlaceVariableSites(random);
}

FastEngine::Rates FastEngine::RatesOf(const Counts& counts, double recomb, double factor) const {
  // Five intact lineages of 100 sites have 495 links, so perSite is 495 / 99 = 5: the
  // recombination rate is 5 * recomb and the coalescence rate 5 * 4 = 20 times the factor.
  // Coalescence has rate 0 when one lineage is left.
  const long double perSite = static_cast<long double>(counts.links) / static_cast<long double>(setup_.NumSites - 1);
  // A factor of 1 leaves k (k - 1) exact: the constant-size rates unchanged.
  return Rates{static_cast<long double>(std::int64_t{counts.k} * (counts.k - 1)) * static_cast<long double>(factor),
               static_cast<long double>(recomb) * perSite};
}

// Inlined: a call per event would cost more than the draw around it.
[[gnu::always_inline]] inline double FastEngine::WaitingTime(const Rates& rates, RandomStream& random) {
  // A draw of 0 is drawn again; the draw is u = r / 2^32.
  std::uint32_t r = random.Raw();
  while (r == 0) r = random.Raw();
  const long double u = static_cast<long double>(r) * RandomStream::kTwoToMinus32;
  // An exponential wait for the first event of either kind; Event decides the kind with a separate
  // draw. With u = 0.5 and rates 20 and 5 it is 0.693 / 25, about 0.028. If both rates were 0 the
  // wait would be infinite, as u is below 1.
  return static_cast<double>(-std::log(u) / (rates.coalescence + rates.recombination));
}

// A draw of an exponential variable of mean 1, drawn as WaitingTime draws.
long double FastEngine::ExponentialDraw(RandomStream& random) {
  std::uint32_t r = random.Raw();
  while (r == 0) r = random.Raw();
  return -std::log(static_cast<long double>(r) * RandomStream::kTwoToMinus32);
}

// Gives the range of numbers from which DrawPresent picks. Outgroup numbers are negative and
// ingroup numbers positive, so the ancestral range runs across 0 while both signs are left and
// shrinks to one side once the other is empty.
void FastEngine::LowHigh(Phase phase, LongInt& lo, LongInt& hi) const {
  switch (phase) {
    case Phase::kIngroup:
      lo = index_.LowestPositive();
      hi = index_.HighestPositive();
      break;
    case Phase::kOutgroup:
      lo = index_.LowestNegative();
      hi = index_.HighestNegative();
      break;
    case Phase::kAncestral:
      lo = index_.CountNegative() > 0 ? index_.LowestNegative() : index_.LowestPositive();
      hi = index_.CountPositive() > 0 ? index_.HighestPositive() : index_.HighestNegative();
      break;
  }
}

// Draws uniformly from lo to hi and rejects numbers not in use, which leaves each present lineage
// equally likely. The presence test also catches a draw of 0 when lo is odd: lo = 1 rounds 0.5 to
// 0, which is no lineage. A present number different from `other` must exist, or the loop does not
// end.
LongInt FastEngine::DrawPresent(LongInt lo, LongInt hi, LongInt other, RandomStream& random) const {
  const std::int64_t width = std::int64_t{hi} - lo + 1;
  for (;;) {
    const LongInt c = static_cast<LongInt>(RoundBitsInRange(random.Raw(), width, lo));
    if (c != other && index_.IsPresent(c)) return c;
  }
}

// Picks the kind in proportion to the rates: with 20 for coalescence and 5 for recombination p is
// 0.2, and a draw of 0.2 or more coalesces. With one lineage p is 1, which no draw reaches, so
// DrawPresent is not asked for a second lineage that does not exist.
template <bool kObserved, bool kCoalescent>
void FastEngine::Event(Phase phase, Counts& counts, const Rates& rates, double t, RandomStream& random) {
  ++lastEvents_;
  const double p = static_cast<double>(rates.recombination / (rates.coalescence + rates.recombination));
  EventOfKind<kObserved, kCoalescent>(random.Draw() >= p, phase, counts, t, random);
}

template <bool kObserved, bool kCoalescent>
[[gnu::always_inline]] inline void FastEngine::EventOfKind(bool coalescence, Phase phase, Counts& counts, double t,
                                                           RandomStream& random) {
  if (coalescence) {
    LongInt lo = 0;
    LongInt hi = 0;
    LowHigh(phase, lo, hi);
    // Passing 0 excludes nothing, since 0 is not a lineage number. The second draw excludes a1, so
    // a lineage cannot meet itself.
    const LongInt a1 = DrawPresent(lo, hi, 0, random);
    const LongInt a2 = DrawPresent(lo, hi, a1, random);
    Coalesce<kCoalescent>(a1, a2, t, phase, counts);
    if constexpr (kObserved) Notify(GenealogyEvent::Kind::kCoalescence, phase, t, a1, a2, 0, counts);
    return;
  }

  // Scaling by the phase's links makes a lineage's chance of recombining proportional to its own
  // links.
  const double x = static_cast<double>(random.Draw() * static_cast<long double>(counts.links));
  const LongInt a1 = index_.FirstReaching(x);
  // The new lineage keeps the sign of the one it splits from. Taking the free number nearest 0
  // keeps the range short, so DrawPresent rejects fewer draws.
  const bool positive = phase == Phase::kIngroup || (phase == Phase::kAncestral && a1 > 0);
  const LongInt a2 = positive ? index_.LowestFreePositive() : index_.HighestFreeNegative();
  const Lineage& recombining = LineageOf(a1);
  // The break lies between start + 1 and end. For a span 0 to 100, b = 1 + round(u * 99); b = 100
  // leaves nothing above it, and Recombine then changes nothing although the event is counted and
  // reported.
  const LongInt b =
      recombining.start + 1 +
      static_cast<LongInt>(RoundBitsTimes(random.Raw(), std::int64_t{recombining.end} - recombining.start - 1));
  Recombine(a1, a2, b, counts);
  if constexpr (kObserved) Notify(GenealogyEvent::Kind::kRecombination, phase, t, a1, a2, b, counts);
}

// Called after the event has been applied, so the counts and the number range are those that the
// next event starts from.
void FastEngine::Notify(GenealogyEvent::Kind kind, Phase phase, double t, LongInt a1, LongInt a2, LongInt b,
                        const Counts& counts) const {
  LongInt lo = 0;
  LongInt hi = 0;
  LowHigh(phase, lo, hi);
  observer_(*this,
            GenealogyEvent{kind, phase, t, a1, a2, b, AlleleCounts{counts.k, counts.links, counts.material, lo, hi}});
}

template <bool kCoalescent>
void FastEngine::Emit(LongInt start, LongInt end, bool outgroup, std::int16_t leaves, std::int16_t outgroupLeaves) {
  // Joins the new piece to the tail when they touch and carry the same labels, which keeps chains
  // short: 0 to 40 and 40 to 100 become 0 to 100. The classic model ignores leaf counts here, so
  // more pieces join.
  if (emitTail_ != kNone) {
    FastSegment& last = pool_[emitTail_];
    if (last.end == start && last.outgroup == outgroup &&
        (!kCoalescent || (last.leaves == leaves && last.outgroupLeaves == outgroupLeaves))) {
      last.end = end;
      return;
    }
  }
  const std::int32_t segment = pool_.Acquire(start, end, outgroup, leaves, outgroupLeaves);
  pool_[segment].prev = emitTail_;
  if (emitTail_ != kNone) {
    pool_[emitTail_].next = segment;
  } else {
    emitHead_ = segment;
  }
  emitTail_ = segment;
}

// Appends the chain first..last, whose first segment now starts at `start`.
template <bool kCoalescent>
void FastEngine::EmitChain(std::int32_t first, LongInt start, std::int32_t last) {
  // Takes over the rest of a chain without walking it. Only its first segment can join the tail;
  // the later ones keep the neighbours they already had.
  FastSegment& head = pool_[first];
  head.start = start;
  if (emitTail_ != kNone) {
    FastSegment& tail = pool_[emitTail_];
    if (tail.end == start && tail.outgroup == head.outgroup &&
        (!kCoalescent || (tail.leaves == head.leaves && tail.outgroupLeaves == head.outgroupLeaves))) {
      tail.end = head.end;
      const std::int32_t rest = head.next;
      pool_.Release(first);
      // The chain was that one segment. It has been released, so emitTail_ must stay on the
      // segment that absorbed it and not move to `last`.
      if (rest == kNone) return;
      first = rest;
    }
  }
  pool_[first].prev = emitTail_;
  if (emitTail_ != kNone) {
    pool_[emitTail_].next = first;
  } else {
    emitHead_ = first;
  }
  emitTail_ = last;
}

// Merges two chains sorted by position into a new one kept under a1, and frees a2. Sites carried
// by one lineage pass through; shared sites are recorded as meeting at time t and kept once. Spans
// 0 to 60 and 40 to 100 give pieces 0 to 40, 40 to 60 and 60 to 100, with an overlap of 20, so
// material falls from 120 to 100.
template <bool kCoalescent>
void FastEngine::Coalesce(LongInt a1, LongInt a2, double t, Phase phase, Counts& counts) {
  Lineage& first = LineageOf(a1);
  Lineage& second = LineageOf(a2);
  const std::int64_t oldLinks = LinksOf(first.start, first.end) + LinksOf(second.start, second.end);
  const std::int32_t firstTail = first.tail;
  const std::int32_t secondTail = second.tail;
  std::int32_t p = first.head;
  std::int32_t q = second.head;
  emitHead_ = kNone;
  emitTail_ = kNone;
  std::int64_t overlap = 0;

  // sA and sB mark how far each chain has been consumed. They can lie inside a segment, after part
  // of it has been emitted.
  LongInt sA = pool_[p].start;
  LongInt sB = pool_[q].start;
  while (p != kNone && q != kNone) {
    // Copies, not references: Emit may grow the pool.
    const LongInt eA = pool_[p].end;
    const LongInt eB = pool_[q].end;
    const bool fA = pool_[p].outgroup;
    const bool fB = pool_[q].outgroup;
    const std::int16_t cA = pool_[p].leaves;
    const std::int16_t cB = pool_[q].leaves;
    const std::int16_t oA = pool_[p].outgroupLeaves;
    const std::int16_t oB = pool_[q].outgroupLeaves;
    const std::int32_t nextA = pool_[p].next;
    const std::int32_t nextB = pool_[q].next;
    if (eA <= sB) {
      Emit<kCoalescent>(sA, eA, fA, cA, oA);
      pool_.Release(p);
      p = nextA;
      if (p != kNone) sA = pool_[p].start;
      continue;
    }
    if (eB <= sA) {
      Emit<kCoalescent>(sB, eB, fB, cB, oB);
      pool_.Release(q);
      q = nextB;
      if (q != kNone) sB = pool_[q].start;
      continue;
    }
    // Emits the part that only one lineage covers; afterwards sA equals sB and the shared piece sA
    // to r is not empty.
    if (sA < sB) {
      Emit<kCoalescent>(sA, sB, fA, cA, oA);
      sA = sB;
    } else if (sB < sA) {
      Emit<kCoalescent>(sB, sA, fB, cB, oB);
      sB = sA;
    }
    const LongInt r = std::min(eA, eB);
    const auto leaves = static_cast<std::int16_t>(cA + cB);
    const auto outgroupLeaves = static_cast<std::int16_t>(oA + oB);
    // Both flagged: two of the outgroup's lineages meet, and the material
    // stays the outgroup's alone (never with one outgroup sequence).
    const bool bothOutgroup = fA && fB;
    if constexpr (kCoalescent) {
      const int n = setup_.NumSequences;
      const int m = setup_.NumOutgroup;
      // Each branch ending at t counts +1 and the one starting there -1, so t times these numbers,
      // summed over a site's meetings, is its branch length of that kind. With n = 4 and m = 1,
      // ingroup branches of 1 and 3 leaves meeting give dPoly = 2 and dFixed = -1; the later
      // meeting with the outgroup gives dFixed = 2.
      const int dPoly = PolyBranch(cA, n) + PolyBranch(cB, n) - PolyBranch(leaves, n);
      const int dFixed =
          FixedBranch(cA, oA, n, m) + FixedBranch(cB, oB, n, m) - FixedBranch(leaves, outgroupLeaves, n, m);
      records_.RecordBranches(sA, r, t, dPoly, dFixed, fA != fB);
    } else {
      switch (phase) {
        case Phase::kIngroup:
          records_.RecordCoalescence(sA, r, t);
          break;
        case Phase::kOutgroup:
          break;  // the outgroup's lineages never share a site
        case Phase::kAncestral:
          // A join emits its piece unflagged, so later meetings at those sites take the other
          // branch.
          if (fA || fB) {
            records_.RecordJoin(sA, r, t);
          } else {
            records_.RecordAncestralMeeting(sA, r, t);
          }
          break;
      }
    }
    overlap += r - sA;
    Emit<kCoalescent>(sA, r, bothOutgroup, leaves, outgroupLeaves);
    // Whichever segment ends at r is used up, both if they end together; the other continues from
    // r.
    if (eA == r) {
      pool_.Release(p);
      p = nextA;
      if (p != kNone) sA = pool_[p].start;
    } else {
      sA = r;
    }
    if (eB == r) {
      pool_.Release(q);
      q = nextB;
      if (q != kNone) sB = pool_[q].start;
    } else {
      sB = r;
    }
  }
  // At most one chain has anything left, and it still ends in its original tail, which is why the
  // tails were saved before the merge.
  if (p != kNone) EmitChain<kCoalescent>(p, sA, firstTail);
  if (q != kNone) EmitChain<kCoalescent>(q, sB, secondTail);
  pool_[emitTail_].next = kNone;

  first.head = emitHead_;
  first.tail = emitTail_;
  first.start = pool_[emitHead_].start;
  first.end = pool_[emitTail_].end;
  second = Lineage{};
  // Links count the whole span, gaps included, so a coalescence can add some: spans 0 to 20 and 80
  // to 100 have 19 + 19 = 38 links, their union 99.
  const std::int64_t newLinks = LinksOf(first.start, first.end);

  counts.k -= 1;
  counts.material -= overlap;
  counts.links += newLinks - oldLinks;
  index_.Remove(a2);
  index_.SetLinks(a1, newLinks);
}

// Moves everything above b from a1 to the new lineage a2. Material is unchanged, but links are
// lost: cutting 0 to 100 at 40 leaves 39 + 59 = 98 of 99, and cutting inside a gap drops the gap's
// links as well.
void FastEngine::Recombine(LongInt a1, LongInt a2, LongInt b, Counts& counts) {
  if (b >= LineageOf(a1).end) return;  // nothing lies above b
  LineageOf(a2);                       // makes room for a2 before references are taken
  Lineage& source = LineageOf(a1);
  Lineage& split = LineageOf(a2);
  const std::int64_t oldLinks = LinksOf(source.start, source.end);

  // q: the last segment that starts before b (the first one does), walked to
  // from the nearer end of the span.
  std::int32_t q;
  // The distance in sites decides the direction of the walk. The backward walk needs no end test,
  // because b lies above source.start and the head therefore starts before it.
  if (b - source.start <= source.end - b) {
    q = source.head;
    for (std::int32_t next = pool_[q].next; next != kNone && pool_[next].start < b; next = pool_[q].next) {
      q = next;
    }
  } else {
    q = source.tail;
    while (pool_[q].start >= b) q = pool_[q].prev;
  }
  std::int32_t moved;
  // b falls inside q: the part above b becomes a new segment with the same labels, and it is also
  // the new tail if q was the last one.
  if (pool_[q].end > b) {
    moved = pool_.Acquire(b, pool_[q].end, pool_[q].outgroup, pool_[q].leaves, pool_[q].outgroupLeaves);
    const std::int32_t after = pool_[q].next;
    pool_[moved].next = after;
    pool_[moved].prev = kNone;
    if (after != kNone) pool_[after].prev = moved;
    pool_[q].end = b;
    pool_[q].next = kNone;
    records_.Split(b);
    split.tail = source.tail == q ? moved : source.tail;
  } else {
    // b lies in a gap or on a segment's end, so cutting the link is enough. A next segment exists,
    // since the span reaches beyond b and q does not.
    moved = pool_[q].next;
    pool_[q].next = kNone;
    pool_[moved].prev = kNone;
    split.tail = source.tail;
  }
  split.head = moved;
  split.start = pool_[moved].start;
  // Must be read before source.end is moved down to q's end two lines below.
  split.end = source.end;
  source.tail = q;
  source.end = pool_[q].end;

  const std::int64_t firstLinks = LinksOf(source.start, source.end);
  const std::int64_t secondLinks = LinksOf(split.start, split.end);
  counts.k += 1;
  counts.links += firstLinks + secondLinks - oldLinks;
  index_.SetLinks(a1, firstLinks);
  index_.Add(a2, secondLinks);
}

void FastEngine::SimulateGenealogy(double currentRecomb, RandomStream& random) {
  // Without an observer the events run without a test for one.
  if (coalescent_) {
    if (observer_) {
      RunGenealogy<true, true>(currentRecomb, random);
    } else {
      RunGenealogy<false, true>(currentRecomb, random);
    }
  } else if (observer_) {
    RunGenealogy<true, false>(currentRecomb, random);
  } else {
    RunGenealogy<false, false>(currentRecomb, random);
  }
}

// Runs the ingroup from time 0 to the split, then the outgroup over the same time, then both
// together from the split on. Each phase keeps its own Counts, so the waiting ingroup lineages do
// not affect the outgroup's rates.
template <bool kObserved, bool kCoalescent>
void FastEngine::RunGenealogy(double currentRecomb, RandomStream& random) {
  const LongInt n = setup_.NumSequences;
  const LongInt sites = setup_.NumSites;
  const double divergence = divergenceTime_;
  lastEvents_ = 0;
  const bool belowThreshold = static_cast<long double>(currentRecomb) < kLeastRecombination;

  pool_.Clear();
  records_.Reset(sites);
  index_.Reset(static_cast<LongInt>(lineages_[1].size()) - 1);
  for (LongInt a = 1; a <= n; ++a) AddLineage(a, false);
  // Lineages, links and material in that order: 10 sequences of 100 sites give 10, 990 and 1000.
  ingroup_ = Counts{n, std::int64_t{sites - 1} * n, std::int64_t{sites} * n};
  inGenealogy_ = true;
  // From here the site tables must come from the records, as the running totals still belong to
  // the previous genealogy.
  weightsComputed_ = false;

  phase_ = Phase::kIngroup;
  if constexpr (kObserved) Notify(GenealogyEvent::Kind::kPhaseStart, phase_, 0.0, 0, 0, 0, ingroup_);
  RunPhase<kObserved, kCoalescent>(Phase::kIngroup, ingroup_, ingroupEpochs_, 0.0, currentRecomb, belowThreshold,
                                   random);

  const LongInt m = setup_.NumOutgroup;
  for (LongInt a = 1; a <= m; ++a) AddLineage(-a, true);
  outgroup_ = Counts{m, std::int64_t{sites - 1} * m, std::int64_t{sites} * m};
  phase_ = Phase::kOutgroup;
  if constexpr (kObserved) Notify(GenealogyEvent::Kind::kPhaseStart, phase_, 0.0, 0, 0, 0, outgroup_);
  RunPhase<kObserved, kCoalescent>(Phase::kOutgroup, outgroup_, outgroupEpochs_, 0.0, currentRecomb, belowThreshold,
                                   random);

  ancestral_ =
      Counts{ingroup_.k + outgroup_.k, ingroup_.links + outgroup_.links, ingroup_.material + outgroup_.material};
  phase_ = Phase::kAncestral;
  if constexpr (kObserved) Notify(GenealogyEvent::Kind::kPhaseStart, phase_, divergence, 0, 0, 0, ancestral_);
  RunPhase<kObserved, kCoalescent>(Phase::kAncestral, ancestral_, ancestorEpochs_, divergence, currentRecomb,
                                   belowThreshold, random);

  written_ = 0;
}

// Each turn draws the wait to the next event from the current state. If it passes the epoch's end,
// the clock moves to that end and a new wait is drawn with the next epoch's size; this is valid
// because exponential waits have no memory. Passing the end of the last epoch ends the phase
// without an event.
template <bool kObserved, bool kCoalescent>
void FastEngine::RunPhase(Phase phase, Counts& counts, const std::vector<SizeEpoch>& epochs, double t, double recomb,
                          bool belowThreshold, RandomStream& random) {
  const LongInt sites = setup_.NumSites;
  const double divergence = divergenceTime_;
  std::size_t e = 0;
  double start = t;  // the younger end of epoch e
  for (;;) {
    if (phase == Phase::kAncestral) {
      // Each site stays on at least one lineage, so material equal to the number of sites means
      // that every site has reached its common ancestor. Several lineages may remain, each holding
      // different sites.
      if (counts.material <= sites) return;
    } else {
      if (!(t < divergence)) return;
      // A single lineage can do nothing before the split when recombination is treated as absent;
      // otherwise it may still split and meet itself again.
      if (belowThreshold && counts.k == 1) return;
    }
    const SizeEpoch& epoch = epochs[e];
    if (epoch.growth == 0.0) [[likely]] {
      const Rates rates = RatesOf(counts, recomb, epoch.factor);
      const double next = StoreSum(t, WaitingTime(rates, random));
      if (next >= epoch.end) {
        if (e + 1 == epochs.size()) return;
        t = epoch.end;
        start = t;
        ++e;
        continue;
      }
      t = next;
      Event<kObserved, kCoalescent>(phase, counts, rates, t, random);
      continue;
    }
    // A growing or shrinking population: the coalescence rate at t + d is
    // a exp(g d), whose integral from t is a (exp(g d) - 1) / g; the first
    // coalescence comes where that reaches an exponential draw, never when
    // the population grows back in time so fast that it stays below it.
    const long double g = epoch.growth;
    const long double a = static_cast<long double>(std::int64_t{counts.k} * (counts.k - 1)) *
                          static_cast<long double>(epoch.factor) *
                          std::exp(g * (static_cast<long double>(t) - static_cast<long double>(start)));
    // Population size does not affect recombination, so the factor is a plain 1 and only this rate
    // is used.
    const long double rho = RatesOf(counts, recomb, 1.0).recombination;
    const long double coalescenceDraw = ExponentialDraw(random);
    const long double recombinationDraw = ExponentialDraw(random);
    constexpr long double kNever = std::numeric_limits<long double>::infinity();
    long double coalescenceWait = kNever;
    if (a > 0.0L) {
      // With g = 2, a = 20 and a draw of 1, x = 0.1 and the wait is log(1.1) / 2, about 0.048,
      // against 0.05 at a constant rate. With g = -2, a = 1 and the same draw, x = -2: the rate
      // fades too fast and the lineages never meet by themselves.
      const long double x = g * coalescenceDraw / a;
      if (x > -1.0L) coalescenceWait = std::log1p(x) / g;
    }
    const long double recombinationWait = rho > 0.0L ? recombinationDraw / rho : kNever;
    // The earlier of the two waits decides the kind as well, so the event goes straight to
    // EventOfKind and is counted here instead of in Event.
    const bool coalescence = coalescenceWait <= recombinationWait;
    const long double wait = coalescence ? coalescenceWait : recombinationWait;
    const double next =
        wait == kNever ? std::numeric_limits<double>::infinity() : StoreSum(t, static_cast<double>(wait));
    if (next >= epoch.end) {
      if (e + 1 == epochs.size()) return;
      t = epoch.end;
      start = t;
      ++e;
      continue;
    }
    t = next;
    ++lastEvents_;
    EventOfKind<kObserved, kCoalescent>(coalescence, phase, counts, t, random);
  }
}

// Fills the table on the first request after a genealogy and returns the stored one later. Once
// the weights exist, it is written from the same running totals from which the sites are drawn.
std::span<const double> FastEngine::SitePolyTime() const {
  if ((written_ & kPolyWritten) == 0) {
    if (weightsComputed_) {
      polyTotals_.WriteSites(polyTime_);
    } else {
      records_.WriteSites(polyTime_, {}, {});
    }
    written_ |= kPolyWritten;
  }
  return polyTime_;
}

std::span<const double> FastEngine::SiteFixedTime() const {
  if ((written_ & kFixedWritten) == 0) {
    if (weightsComputed_) {
      fixedTotals_.WriteSites(fixedTime_);
    } else {
      records_.WriteSites({}, {}, fixedTime_);
    }
    written_ |= kFixedWritten;
  }
  return fixedTime_;
}

// Read from the records in either case, so computing the weights does not make this table stale.
std::span<const double> FastEngine::SiteCoalesceTime() const {
  if ((written_ & kCoalesceWritten) == 0) {
    records_.WriteSites({}, coalesceTime_, {});
    written_ |= kCoalesceWritten;
  }
  return coalesceTime_;
}

bool FastEngine::ComputeSiteWeights() {
  polyTotals_.Reset();
  fixedTotals_.Reset();
  if (coalescent_) {
    records_.AppendBranchWeights(polyTotals_, fixedTotals_);
  } else {
    records_.AppendWeights(polyTotals_, fixedTotals_);
  }
  weightsComputed_ = true;
  // Either table may have been filled from the records before the totals existed; clearing the
  // marks makes the next request write it anew.
  written_ &= ~(kPolyWritten | kFixedWritten);
  return polyTotals_.Total() > 0.0 && fixedTotals_.Total() > 0.0;
}

void FastEngine::PlaceVariableSites(RandomStream& random) {
  const std::size_t numPoly = static_cast<std::size_t>(setup_.NumPoly);
  const std::size_t total = sitePosition_.size() - 1;
  for (std::size_t p = 1; p <= total; ++p) {
    const FastRunningTotals& running = p <= numPoly ? polyTotals_ : fixedTotals_;
    // A point drawn uniformly below the total falls on a site with probability proportional to
    // that site's time. The second draw places the change within the site: site 37 and a draw of
    // 0.25 give position 37.25.
    const double x = static_cast<double>(random.Draw() * static_cast<long double>(running.Total()));
    const long double site = static_cast<long double>(running.FindSite(x));
    sitePosition_[p] = static_cast<double>(site + random.Draw());
    sitePoly_[p] = p <= numPoly ? 1 : 0;
  }
  // Until here the entry's number tells its kind, polymorphisms first; sorting by position mixes
  // the kinds, so the flags have to move with the positions.
  order_.Sort(sitePosition_, sitePoly_, setup_.NumSites);
}

}  // namespace halvorn
