/*
 * Simulates the shared history of a sample and an outgroup sequence event by event, then scatters
 * the variable sites in proportion to the times recorded per site. Prepare must come first, as it
 * fixes the setup and sizes the tables. An event draws its type and lineages from the counts of
 * the current phase, changes the fragment tables and has them recounted; the new counts set the
 * rate of the next event. Moving or skipping a random draw changes the whole replicate.
 */
#include "reference/reference_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sim/null_model.h"
#include "sim/reference_site_placement.h"

namespace halvorn {

ReferenceEngine::ReferenceEngine()
    : ReferenceEngine(ReferenceFragmentTable::kDefaultFragmentCapacity,
                      ReferenceFragmentTable::kDefaultNumberCapacity) {}

ReferenceEngine::ReferenceEngine(std::int64_t fragmentCapacity, AlleleNumber numberCapacity)
    : tables_(fragmentCapacity, numberCapacity) {}

void ReferenceEngine::Prepare(const SimulationSetup& setup) {
  if (setup.NumSequences < 2 || setup.NumSites < 2 || setup.NumPoly < 0 || setup.NumFixed < 0 ||
      setup.NumPoly + setup.NumFixed < 1) {
    throw std::invalid_argument("simulation setup out of range");
  }
  if (setup.Model != NullModel::kClassic || setup.History) {
    throw std::invalid_argument("the reference engine simulates the classic null model at constant sizes only");
  }
  setup_ = setup;
  // A divergence time of 0 or less starts the ancestral phase at 0.
  divergence_ = setup.DivergenceTime > 0.0 ? setup.DivergenceTime : 0.0;
  numVarSites_ = setup.NumPoly + setup.NumFixed;
  tables_.Prepare(setup.NumSites);
  sitePosition_.assign(static_cast<std::size_t>(numVarSites_) + 1, 0.0);
  sitePoly_.assign(static_cast<std::size_t>(numVarSites_) + 1, 0);
  lastGenealogies_ = 0;
  lastEvents_ = 0;
}

void ReferenceEngine::SimulateReplicate(double currentRecomb, RandomStream& random) {
  lastGenealogies_ = 0;
  // A genealogy with a zero total weight is discarded whole, and the next one goes on from the
  // same random stream, so the event count is that of the accepted genealogy.
  do {
    SimulateGenealogy(currentRecomb, random);
    ++lastGenealogies_;
  } while (!ComputeSiteWeights());
  PlaceVariableSites(random);
}

double ReferenceEngine::WaitingTime(const AlleleCounts& c, double recomb, RandomStream& random) const {
  long double u = random.Draw();
  // The logarithm of 0 would give an infinite waiting time.
  while (u == 0.0L) {
    u = random.Draw();
  }
  // Expresses the links as whole-sequence equivalents: 5 intact lineages over 100 sites have L =
  // 495, which gives 5 and a total rate of 20 + 5 * recomb.
  const long double linksPerSite = static_cast<long double>(c.L) / static_cast<long double>(setup_.NumSites - 1);
  const long double recombRate = static_cast<long double>(recomb) * linksPerSite;
  const long double totalRate = static_cast<long double>(c.k * (c.k - 1)) + recombRate;
  return static_cast<double>(-std::log(u) / totalRate);
}

// Takes its draw even when the outcome is certain. With k = 1 the coalescence term is 0 and p is
// 1, so a draw below 1 cannot ask for a missing partner.
bool ReferenceEngine::DrawIsRecombination(const AlleleCounts& c, double recomb, RandomStream& random) const {
  const long double linksPerSite = static_cast<long double>(c.L) / static_cast<long double>(setup_.NumSites - 1);
  const long double a = static_cast<long double>(recomb) * linksPerSite;
  const double p = static_cast<double>(a / (static_cast<long double>(c.k * (c.k - 1)) + a));
  return random.Draw() < static_cast<long double>(p);
}

// Rejection sampling, since numbers between lo and hi may be absent. With lo = 1 and hi = 3, u =
// 0.5 gives 1.5 + 1 - 0.5 = 2. Excluding a present number requires a second one, or the loop does
// not end.
AlleleNumber ReferenceEngine::DrawPresentNumber(const AlleleCounts& c, AlleleNumber other, RandomStream& random) const {
  const long double width = static_cast<long double>(c.hi) - static_cast<long double>(c.lo) + 1.0L;
  while (true) {
    const long double u = random.Draw();
    const long long drawn = RoundHalfEven(u * width + static_cast<long double>(c.lo) - 0.5L);
    const AlleleNumber number = static_cast<AlleleNumber>(drawn);
    if (tables_.AllelePresence(number) == 1 && number != other) {
      return number;
    }
  }
}

// Picks a lineage in proportion to its links. With 99 links on lineage 1 and 59 on lineage 2, x =
// 120 passes 99 and stops at 2. RecountAlleles sums L by the same formula, so the throw marks
// counts that disagree with the tables.
AlleleNumber ReferenceEngine::ChooseRecombiningAllele(const AlleleCounts& c, RandomStream& random) const {
  const double x = static_cast<double>(random.Draw() * static_cast<long double>(c.L));
  std::int64_t runningLinks = 0;
  for (AlleleNumber a = c.lo; a <= c.hi; ++a) {
    if (tables_.AllelePresence(a) != 1) {
      continue;
    }
    runningLinks += tables_.AlleleEnd(a) - tables_.AlleleStart(a) - 1;
    if (static_cast<long double>(x) <= static_cast<long double>(runningLinks)) {
      return a;
    }
  }
  throw std::logic_error("no lineage holds the drawn link");
}

// A span 40..100 has 59 links; u = 0.5 gives 29.5, rounded to the even 30, so b = 71. When b
// equals the span's end, the new lineage receives no material and the recount leaves it absent.
LongInt ReferenceEngine::DrawBreakpoint(AlleleNumber a1, RandomStream& random) const {
  const LongInt start = tables_.AlleleStart(a1);
  const LongInt links = tables_.AlleleEnd(a1) - start - 1;
  const long double u = random.Draw();
  return start + 1 + static_cast<LongInt>(RoundHalfEven(u * static_cast<long double>(links)));
}

void ReferenceEngine::Notify(GenealogyEvent::Kind kind, GenealogyPhase phase, double t, AlleleNumber a1,
                             AlleleNumber a2, LongInt b, const AlleleCounts& counts) const {
  if (!observer_) {
    return;
  }
  observer_(*this, GenealogyEvent{kind, phase, t, a1, a2, b, counts});
}

void ReferenceEngine::Event(GenealogyPhase phase, AlleleCounts& counts, double t, double recomb, RandomStream& random) {
  using Kind = GenealogyEvent::Kind;
  AlleleNumber a1 = 0;
  AlleleNumber a2 = 0;
  LongInt b = 0;
  Kind kind = Kind::kCoalescence;
  if (DrawIsRecombination(counts, recomb, random)) {
    kind = Kind::kRecombination;
    a1 = ChooseRecombiningAllele(counts, random);
    // The new lineage takes a number on the side of the phase (in the
    // ancestral phase, on the side of a1).
    const bool positive = phase == GenealogyPhase::kIngroup || (phase == GenealogyPhase::kAncestral && a1 > 0);
    if (positive) {
      a2 = tables_.LowestFreePositive();
      counts.hi = std::max(counts.hi, a2);
    } else {
      a2 = tables_.FirstFreeNegative();
      counts.lo = std::min(counts.lo, a2);
    }
    b = DrawBreakpoint(a1, random);
    tables_.RecombineAllele(a1, a2, b, phase);
  } else {
    a1 = DrawPresentNumber(counts, 0, random);
    a2 = DrawPresentNumber(counts, a1, random);
    tables_.CoalesceAlleles(a1, a2, t, phase);
  }
  // The outgroup phase's operations leave no empty entries to remove.
  if (phase != GenealogyPhase::kOutgroup) {
    tables_.CompactFragments();
  }
  // Rebuilt from the fragments because a coalescence removes shared material and can stretch a
  // span across a gap, so the change in L and M is not a fixed step.
  tables_.RecountAlleles(phase, counts);
  ++lastEvents_;
  Notify(kind, phase, t, a1, a2, b, counts);
}

void ReferenceEngine::SimulateGenealogy(double currentRecomb, RandomStream& random) {
  using Kind = GenealogyEvent::Kind;
  const double recomb = currentRecomb;
  const bool weakRecombination = static_cast<long double>(recomb) < kLeastRecombination;
  const double divergence = divergence_;
  const std::int64_t numSites = setup_.NumSites;
  const std::int64_t n = setup_.NumSequences;
  lastEvents_ = 0;

  // Start of the replicate and the ingroup phase.
  tables_.StartReplicate(setup_.NumSequences);
  double t = 0.0;
  AlleleCounts in;
  in.k = n;
  in.L = (numSites - 1) * n;
  in.M = numSites * n;
  in.lo = 1;
  in.hi = static_cast<AlleleNumber>(n);
  Notify(Kind::kPhaseStart, GenealogyPhase::kIngroup, t, 0, 0, 0, in);
  while (t < divergence) {
    // A lone lineage can only recombine, and at recomb = 0 its total rate is 0, which WaitingTime
    // would divide by.
    if (weakRecombination && in.k == 1) {
      break;
    }
    t = StoreSum(t, WaitingTime(in, recomb, random));
    // The overshooting time is dropped and the ancestral phase draws afresh; exponential waiting
    // times have no memory, so nothing is biased.
    if (t >= divergence) {
      break;
    }
    Event(GenealogyPhase::kIngroup, in, t, recomb, random);
  }

  // The outgroup phase: the outgroup sequence's own history before the
  // divergence, on a clock that starts again at 0.
  t = 0.0;
  // Appended only after the ingroup phase, because compaction there would shift the entry whose
  // index is stored as FirstOutgroupFrag.
  tables_.StartOutgroup();
  AlleleCounts out;
  out.k = 1;
  out.L = numSites - 1;
  out.M = numSites;
  out.lo = -1;
  out.hi = -1;
  Notify(Kind::kPhaseStart, GenealogyPhase::kOutgroup, t, 0, 0, 0, out);
  while (t < divergence) {
    if (weakRecombination) {
      break;
    }
    t = StoreSum(t, WaitingTime(out, recomb, random));
    if (t >= divergence) {
      break;
    }
    Event(GenealogyPhase::kOutgroup, out, t, recomb, random);
  }

  // The ancestral phase: every remaining lineage in one population, until
  // every site lies in a single fragment.
  t = divergence;
  AlleleCounts all;
  all.k = in.k + out.k;
  all.L = in.L + out.L;
  all.M = in.M + out.M;
  all.lo = out.lo;
  all.hi = in.hi;
  Notify(Kind::kPhaseStart, GenealogyPhase::kAncestral, t, 0, 0, 0, all);
  // A larger M means some site lies in two fragments. One lineage's fragments do not overlap, so
  // at least two lineages remain and a coalescence is possible.
  while (all.M > numSites) {
    t = StoreSum(t, WaitingTime(all, recomb, random));
    Event(GenealogyPhase::kAncestral, all, t, recomb, random);
  }
}

// Overwrites the records in place, so a second call needs a new genealogy first.
bool ReferenceEngine::ComputeSiteWeights() {
  return TurnRecordsIntoRunningTotals(tables_.MutableSitePolyTime(), tables_.SiteCoalesceTime(),
                                      tables_.MutableSiteFixedTime());
}

void ReferenceEngine::PlaceVariableSites(RandomStream& random) {
  const std::size_t numSites = static_cast<std::size_t>(setup_.NumSites);
  auto place = [&](std::span<const double> runningTotals, LongInt first, LongInt last, std::uint8_t flag) {
    const long double total = runningTotals[numSites];
    for (LongInt p = first; p <= last; ++p) {
      // With running totals 0, 2, 2, 5, x = 3 falls to site 3; site 2 has no weight and cannot be
      // chosen.
      const double x = static_cast<double>(random.Draw() * total);
      const LongInt s = FindWeightedSite(runningTotals, x);
      if (s == 0) {
        throw std::logic_error("a placement draw matched no site");
      }
      const long double within = random.Draw();
      sitePosition_[static_cast<std::size_t>(p)] = static_cast<double>(static_cast<long double>(s) + within);
      sitePoly_[static_cast<std::size_t>(p)] = flag;
    }
  };
  // Polymorphisms fill entries 1..NumPoly and fixed differences the rest; the flag tells them
  // apart after the sort.
  place(tables_.SitePolyTime(), 1, setup_.NumPoly, 1);
  place(tables_.SiteFixedTime(), setup_.NumPoly + 1, numVarSites_, 0);
  SortVariableSites(sitePosition_, sitePoly_, setup_.NumSites);
}

std::unique_ptr<ReplicateSimulator> MakeReferenceSimulator() { return std::make_unique<ReferenceEngine>(); }

}  // namespace halvorn
