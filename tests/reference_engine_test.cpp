/*
 * Tests the reference engine, which simulates genealogies with recombination and places variable
 * sites on them, and the placement helpers it relies on. One group of tests watches the engine
 * from inside through its event observer and checks the tables after each event. Another compares
 * results with a second calculation made from the same random draws, or with means known from
 * theory. The order matters throughout: a genealogy leaves records for each site,
 * ComputeSiteWeights turns them into running totals, and placement draws from those totals.
 */
#include "reference/reference_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/reference_site_placement.h"

namespace halvorn {
namespace {

// The numbers are passed on unchecked, so the same helper can also build the setups that Prepare
// has to refuse.
SimulationSetup MakeSetup(SmallInt n, LongInt numSites, LongInt numPoly, LongInt numFixed, double divergence) {
  SimulationSetup setup;
  setup.NumSequences = n;
  setup.NumSites = numSites;
  setup.NumPoly = numPoly;
  setup.NumFixed = numFixed;
  setup.DivergenceTime = divergence;
  return setup;
}

// Watches every event of a genealogy and keeps the first broken rule.
class EventChecker {
 public:
  // The observer keeps a pointer to this checker. The checker must therefore not be copied or
  // moved after this, and must live as long as the engine goes on simulating.
  explicit EventChecker(ReferenceEngine& engine) {
    engine.SetEventObserver([this](const ReferenceEngine& e, const GenealogyEvent& event) { Check(e, event); });
  }

  const std::string& Failure() const { return failure_; }
  // The counts add up over all genealogies since the checker was made; the start of a phase does
  // not reset them.
  std::int64_t Events(GenealogyPhase phase, GenealogyEvent::Kind kind) const {
    return counts_[static_cast<int>(phase)][static_cast<int>(kind)];
  }
  // Ingroup events that came while a single ingroup lineage was present.
  std::int64_t LoneIngroupEvents() const { return loneIngroupEvents_; }
  std::int64_t LoneIngroupRecombinations() const { return loneIngroupRecombinations_; }

 private:
  // Later messages are dropped because one broken rule tends to set off others, and the first is
  // closest to the cause. The tests read Failure() after each genealogy.
  void Fail(const std::string& what, const GenealogyEvent& event) {
    if (failure_.empty()) {
      std::ostringstream out;
      out << what << " (phase " << static_cast<int>(event.phase) << ", kind " << static_cast<int>(event.kind) << ", t "
          << event.t << ", a1 " << event.a1 << ", a2 " << event.a2 << ", b " << event.b << ")";
      failure_ = out.str();
    }
  }

  // Called after the engine has applied the event, so the tables show the new state while
  // previous_ and previousT_ still hold the old one. The rules compare the two, and the old state
  // is replaced at the very end.
  void Check(const ReferenceEngine& engine, const GenealogyEvent& event) {
    using Kind = GenealogyEvent::Kind;
    ++counts_[static_cast<int>(event.phase)][static_cast<int>(event.kind)];
    const ReferenceFragmentTable& tables = engine.Tables();
    const double divergence = engine.GenealogyDivergenceTime();
    if (std::string v = tables.Verify(); !v.empty()) {
      Fail(v, event);
    }
    if (std::string v = tables.VerifyCounts(event.phase, event.counts); !v.empty()) {
      Fail(v, event);
    }
    if (event.kind == Kind::kPhaseStart) {
      // The ingroup and outgroup phases both run on their own clock from 0, since they cover the
      // same stretch of time. The ancestral phase takes over at the divergence.
      const double start = event.phase == GenealogyPhase::kAncestral ? divergence : 0.0;
      if (event.t != start) {
        Fail("a phase starts at the wrong time", event);
      }
      // An ingroup start is accepted after any phase because it opens a new genealogy, and one
      // checker watches many genealogies in a row.
      const bool inOrder = event.phase == GenealogyPhase::kIngroup ||
                           (event.phase == GenealogyPhase::kOutgroup && phase_ == GenealogyPhase::kIngroup) ||
                           (event.phase == GenealogyPhase::kAncestral && phase_ == GenealogyPhase::kOutgroup);
      if (!inOrder) {
        Fail("phases out of order", event);
      }
      // The start of a phase sets the state that its first event is compared with. The lineages of
      // the phase before do not count here, so the rules on changed counts are skipped by the
      // return.
      phase_ = event.phase;
      previous_ = event.counts;
      previousT_ = event.t;
      return;
    }
    if (event.phase != phase_) {
      Fail("an event outside its phase", event);
    }
    // Equal times are allowed, because a waiting time can be too small to change the rounded sum.
    if (event.t < previousT_) {
      Fail("the clock went back", event);
    }
    // The condition is written as a negation so that a time that is not a number fails it too.
    if (event.phase != GenealogyPhase::kAncestral && !(event.t < divergence)) {
      Fail("an event at or after the divergence before the ancestral phase", event);
    }
    // The count from before the event decides here: a recombination of a lone lineage may already
    // have raised the new count to 2.
    if (event.phase == GenealogyPhase::kIngroup && previous_.k == 1) {
      ++loneIngroupEvents_;
      loneIngroupRecombinations_ += event.kind == Kind::kRecombination ? 1 : 0;
    }
    if (event.kind == Kind::kCoalescence) {
      // In a coalescence a1 is the lineage that goes on and a2 the one merged into it, so after
      // the event a1 must be present and a2 gone.
      if (event.a1 == event.a2 || tables.AllelePresence(event.a1) != 1 || tables.AllelePresence(event.a2) != 0) {
        Fail("a coalescence of lineages that were not two different present ones", event);
      }
      if (event.counts.k != previous_.k - 1) {
        Fail("a coalescence did not remove exactly one lineage", event);
      }
    } else {
      const AlleleNumber a1 = event.a1;
      const AlleleNumber a2 = event.a2;
      // Ingroup lineages have positive numbers and outgroup lineages negative ones. In the
      // ancestral phase both kinds are present, and a new lineage takes the sign of the one it was
      // split from.
      const bool positive =
          event.phase == GenealogyPhase::kIngroup || (event.phase == GenealogyPhase::kAncestral && a1 > 0);
      if ((positive && !(a1 > 0 && a2 > 0)) || (!positive && !(a1 < 0 && a2 < 0))) {
        Fail("the new lineage number has the wrong sign", event);
      }
      // a2 was the first free number of its sign, so all before it are taken.
      for (AlleleNumber a = positive ? 1 : -1; a != a2; a += positive ? 1 : -1) {
        // With 1, 2 and 4 taken, the new number has to be 3, and the loop then looks at 1 and 2.
        // It stops before a2 itself, which may be absent after the event.
        if (tables.AllelePresence(a) != 1) {
          Fail("the new lineage number was not the first free one", event);
          break;
        }
      }
      // After a recombination a1 keeps the material left of the breakpoint. It must still have
      // some, so it starts before the breakpoint, and nothing of it may reach beyond.
      if (tables.AllelePresence(a1) != 1 || !(tables.AlleleStart(a1) < event.b) || tables.AlleleEnd(a1) > event.b) {
        Fail("the recombining lineage does not end at the breakpoint", event);
      }
      // The new number is absent when no material was moved to it. The count must then stay the
      // same, whereas a real split takes, say, 5 lineages to 6.
      const bool moved = tables.AllelePresence(a2) == 1;
      if (moved && tables.AlleleStart(a2) < event.b) {
        Fail("the new lineage holds material left of the breakpoint", event);
      }
      if (event.counts.k != previous_.k + (moved ? 1 : 0)) {
        Fail("a recombination changed the number of lineages wrongly", event);
      }
    }
    previous_ = event.counts;
    previousT_ = event.t;
  }

  std::string failure_;
  GenealogyPhase phase_ = GenealogyPhase::kIngroup;
  AlleleCounts previous_;
  double previousT_ = 0.0;
  // Indexed by phase and then by kind, so the values of both enums must lie from 0 to 2.
  std::int64_t counts_[3][3] = {};
  std::int64_t loneIngroupEvents_ = 0;
  std::int64_t loneIngroupRecombinations_ = 0;
};

// What must hold when a genealogy is done.
std::string CheckFinishedGenealogy(const ReferenceEngine& engine) {
  // Must run before ComputeSiteWeights, while the three site arrays still hold the times recorded
  // by the genealogy. Returns the first broken rule, or an empty text when there is none.
  const ReferenceFragmentTable& tables = engine.Tables();
  const LongInt numSites = tables.NumSites();
  std::vector<int> cover(static_cast<std::size_t>(numSites) + 1, 0);
  for (std::int64_t i = 1; i <= tables.NumFrags(); ++i) {
    // A fragment leaves out its start and includes its end: one from 3 to 6 covers the sites 4, 5
    // and 6. Neighbours can thus share a border value without covering a site twice.
    for (LongInt s = tables.FragStart(i) + 1; s <= tables.FragEnd(i); ++s) {
      ++cover[static_cast<std::size_t>(s)];
    }
  }
  const auto poly = engine.SitePolyTime();
  const auto coalesce = engine.SiteCoalesceTime();
  const auto fixed = engine.SiteFixedTime();
  // Entry 0 belongs to no site. It is the lower end of the first site's interval once the records
  // have become running totals, so it has to be 0.
  if (poly[0] != 0.0 || coalesce[0] != 0.0 || fixed[0] != 0.0) {
    return "entry 0 of the site records is not 0";
  }
  for (LongInt s = 1; s <= numSites; ++s) {
    const auto i = static_cast<std::size_t>(s);
    if (cover[i] != 1) {
      return "site " + std::to_string(s) + " lies in " + std::to_string(cover[i]) + " fragments";
    }
    if (tables.SiteSp2Allele(s) != 0) {
      return "the outgroup has not joined at site " + std::to_string(s);
    }
    // A negative divergence is treated as 0, and a join time that was never filled in would then
    // pass the first comparison. The second one catches it.
    if (!(fixed[i] >= engine.GenealogyDivergenceTime() && fixed[i] > 0.0)) {
      return "site " + std::to_string(s) + " joined before the divergence";
    }
    // The first record is the sum of the coalescence times at the site and the other the last of
    // those times, so the last can never exceed the sum. Both are 0 if the outgroup joined first.
    if (!(coalesce[i] >= 0.0 && coalesce[i] <= poly[i])) {
      return "site " + std::to_string(s) + " has inconsistent coalescence records";
    }
  }
  return {};
}

// The placement as the plain rule states it: every draw walks all sites and
// keeps the site whose running-total interval holds it.
void PlaceByWalkingAllSites(const ReferenceEngine& engine, const SimulationSetup& setup, RandomStream& random,
                            std::vector<double>& position, std::vector<std::uint8_t>& poly) {
  const LongInt numVarSites = setup.NumPoly + setup.NumFixed;
  position.assign(static_cast<std::size_t>(numVarSites) + 1, 0.0);
  poly.assign(static_cast<std::size_t>(numVarSites) + 1, 0);
  for (LongInt p = 1; p <= numVarSites; ++p) {
    const bool isPoly = p <= setup.NumPoly;
    const auto totals = isPoly ? engine.SitePolyTime() : engine.SiteFixedTime();
    // The draw is below 1, and scaling it by the last running total turns it into a point on the
    // line made of the sites' weights laid end to end.
    const double x = static_cast<double>(random.Draw() * static_cast<long double>(totals.back()));
    LongInt site = 0;
    for (LongInt s = 1; s <= setup.NumSites; ++s) {
      // The interval includes its lower end and not its upper one, so a site without weight has an
      // empty interval and cannot be chosen.
      if (totals[static_cast<std::size_t>(s - 1)] <= x && x < totals[static_cast<std::size_t>(s)]) {
        site = s;
      }
    }
    // A second draw gives the place within the site: site 7 and a draw of 0.25 give 7.25, and
    // floor leads back to 7. Each variable site uses two draws in this order, which keeps this
    // walk in step with the engine.
    position[static_cast<std::size_t>(p)] = static_cast<double>(static_cast<long double>(site) + random.Draw());
    poly[static_cast<std::size_t>(p)] = isPoly ? 1 : 0;
  }
  SortVariableSites(position, poly, setup.NumSites);
}

// Must run after placement, when the site arrays hold running totals. It needs no knowledge of the
// draws, so it can judge any replicate.
std::string CheckReplicateTable(const ReferenceEngine& engine, const SimulationSetup& setup) {
  const auto poly = engine.SitePoly();
  const auto position = engine.SitePosition();
  const LongInt numVarSites = setup.NumPoly + setup.NumFixed;
  // The tables have an unused entry 0, so 5 variable sites need 6 entries.
  if (static_cast<LongInt>(poly.size()) != numVarSites + 1) {
    return "the replicate table has the wrong size";
  }
  LongInt ones = 0;
  for (LongInt p = 1; p <= numVarSites; ++p) {
    const auto i = static_cast<std::size_t>(p);
    ones += poly[i];
    // The fraction is added to the site number, so with 10 sites a position runs from 1.0 up to
    // but not including 11.0.
    if (!(position[i] >= 1.0 && position[i] < static_cast<double>(setup.NumSites) + 1.0)) {
      return "position " + std::to_string(position[i]) + " lies off the sequence";
    }
    if (p > 1 && position[i] < position[i - 1]) {
      return "the replicate table is not in order of position";
    }
    // The site drawn has a positive weight of the kind placed on it.
    const auto site = static_cast<std::size_t>(std::floor(position[i]));
    const auto totals = poly[i] == 1 ? engine.SitePolyTime() : engine.SiteFixedTime();
    if (!(totals[site] > totals[site - 1])) {
      return "a variable site fell on a site without weight";
    }
  }
  if (ones != setup.NumPoly) {
    return "the replicate table holds " + std::to_string(ones) + " polymorphisms";
  }
  return {};
}

struct PropertyCase {
  const char* name;
  SmallInt n;
  LongInt numSites;
  LongInt numPoly;
  LongInt numFixed;
  double divergence;
  double recomb;
  // These two are the capacities the engine starts with, not limits. The case that sets both to 1
  // makes the tables grow while events are being checked.
  std::int64_t fragmentCapacity;
  AlleleNumber numberCapacity;
  int seeds;
  int replicatesPerSeed;
};

// GoogleTest finds this function by its name and the parameter's type. Without it, a failing case
// would be printed as raw bytes.
void PrintTo(const PropertyCase& c, std::ostream* out) { *out << c.name; }

class ReferenceEngineProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(ReferenceEngineProperties, InvariantsHoldAfterEveryEventAndTheTableIsComplete) {
  const PropertyCase& c = GetParam();
  const SimulationSetup setup = MakeSetup(c.n, c.numSites, c.numPoly, c.numFixed, c.divergence);
  for (int seed = 1; seed <= c.seeds; ++seed) {
    ReferenceEngine engine(c.fragmentCapacity, c.numberCapacity);
    engine.Prepare(setup);
    // Made after the engine and destroyed before it, so the observer never runs on a checker that
    // is gone.
    EventChecker checker(engine);
    // The stream depends on the case as well as on the seed: seed 2 with 5 sequences gives 2 *
    // 7919 + 5 = 15843.
    RandomStream random(static_cast<std::uint32_t>(seed * 7919 + c.n));
    for (int r = 0; r < c.replicatesPerSeed; ++r) {
      bool placeable = false;
      // A genealogy can leave no weight for polymorphisms, and then nothing can be placed. It is
      // drawn again, and the rejected ones are checked as strictly as the one kept.
      do {
        engine.SimulateGenealogy(c.recomb, random);
        ASSERT_EQ(checker.Failure(), "") << "seed " << seed << " replicate " << r;
        ASSERT_EQ(CheckFinishedGenealogy(engine), "") << "seed " << seed << " replicate " << r;
        placeable = engine.ComputeSiteWeights();
      } while (!placeable);
      // The copy is taken after the weights and before placement, so the walk below starts from
      // the same point of the random sequence as the engine does.
      RandomStream walker = random;
      engine.PlaceVariableSites(random);
      ASSERT_EQ(CheckReplicateTable(engine, setup), "") << "seed " << seed << " replicate " << r;

      std::vector<double> position;
      std::vector<std::uint8_t> poly;
      PlaceByWalkingAllSites(engine, setup, walker, position, poly);
      // The comparison is exact, with no tolerance, because both sides use the same draws and have
      // to reach the same numbers.
      ASSERT_TRUE(std::equal(position.begin(), position.end(), engine.SitePosition().begin()));
      ASSERT_TRUE(std::equal(poly.begin(), poly.end(), engine.SitePoly().begin()));
      // Equal next outputs show that both used the same number of draws. The engine's stream is
      // read through a temporary copy, so the check does not shift the draws of the next
      // replicate.
      ASSERT_EQ(walker.Raw(), RandomStream(random).Raw());
    }
  }
}

// The names become part of the test names, so they must differ from each other and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ReferenceEngineProperties,
    ::testing::Values(PropertyCase{"TwoSequencesNoRecombination", 2, 10, 1, 1, 0.5, 0.0, 10000, 1000, 40, 3},
                      PropertyCase{"TwoSequencesNegativeDivergence", 2, 12, 3, 2, -0.4, 1.0, 10000, 1000, 40, 3},
                      PropertyCase{"WeakRecombination", 3, 25, 4, 4, 1.2, 0.005, 10000, 1000, 30, 3},
                      PropertyCase{"AtTheRecombinationThreshold", 5, 50, 10, 5, 0.8, 0.01, 10000, 1000, 20, 3},
                      PropertyCase{"ModerateRecombination", 8, 100, 20, 10, 1.5, 5.0, 10000, 1000, 20, 3},
                      PropertyCase{"ShortSequenceHeavyRecombination", 12, 40, 6, 30, 0.3, 30.0, 10000, 1000, 10, 2},
                      PropertyCase{"LongSeparationManyOutgroupPieces", 3, 60, 8, 8, 4.0, 8.0, 10000, 1000, 10, 2},
                      PropertyCase{"TablesGrowFromTiny", 6, 200, 15, 15, 2.0, 40.0, 1, 1, 6, 2},
                      PropertyCase{"ManySequencesNegativeDivergence", 20, 30, 5, 5, -0.2, 10.0, 10000, 1000, 8, 2},
                      PropertyCase{"LargerSample", 25, 300, 30, 20, 1.0, 15.0, 10000, 1000, 3, 2},
                      PropertyCase{"MinimalSequence", 4, 2, 3, 3, 1.0, 3.0, 10000, 1000, 30, 3}),
    [](const ::testing::TestParamInfo<PropertyCase>& param) { return std::string(param.param.name); });

TEST(ReferenceEngineTest, WithoutRecombinationEverySiteHasTheSameRecords) {
  struct Case {
    SmallInt n;
    LongInt numSites;
    double divergence;
  };
  for (const Case& c : {Case{2, 10, 0.5}, Case{7, 60, 0.2}, Case{5, 30, -0.5}, Case{30, 15, 2.0}}) {
    ReferenceEngine engine;
    engine.Prepare(MakeSetup(c.n, c.numSites, 5, 5, c.divergence));
    RandomStream random(1234);
    for (int r = 0; r < 40; ++r) {
      engine.SimulateGenealogy(0.0, random);
      // n + 1 lineages, one coalescence at a time, nothing else.
      EXPECT_EQ(engine.LastGenealogyEvents(), c.n);
      // Site 1 is the standard the others are compared with. Without recombination the whole
      // sequence has a single tree, so even the last bits have to agree.
      for (std::size_t s = 2; s <= static_cast<std::size_t>(c.numSites); ++s) {
        ASSERT_EQ(engine.SitePolyTime()[s], engine.SitePolyTime()[1]);
        ASSERT_EQ(engine.SiteCoalesceTime()[s], engine.SiteCoalesceTime()[1]);
        ASSERT_EQ(engine.SiteFixedTime()[s], engine.SiteFixedTime()[1]);
      }
    }
  }
}

TEST(ReferenceEngineTest, WithoutRecombinationPositionsSpreadEvenlyOverTheSequence) {
  constexpr LongInt kSites = 10;
  constexpr int kReplicates = 200;
  ReferenceEngine engine;
  engine.Prepare(MakeSetup(5, kSites, 50, 50, 1.0));
  RandomStream random(4242);
  std::vector<int> perSite(kSites + 1, 0);
  long double fractions = 0.0L;
  for (int r = 0; r < kReplicates; ++r) {
    engine.SimulateReplicate(0.0, random);
    for (std::size_t p = 1; p < engine.SitePosition().size(); ++p) {
      const double position = engine.SitePosition()[p];
      ++perSite[static_cast<std::size_t>(std::floor(position))];
      fractions += position - std::floor(position);
    }
  }
  // With 100 variable sites in each of 200 replicates, 20000 are placed and 2000 are expected on
  // each of the 10 sites. The spread is the binomial sqrt(20000 * 0.1 * 0.9), about 42, so a count
  // may be off by about 212.
  const double placed = 100.0 * kReplicates;
  const double expected = placed / kSites;
  const double spread = std::sqrt(placed * (1.0 / kSites) * (1.0 - 1.0 / kSites));
  for (LongInt s = 1; s <= kSites; ++s) {
    EXPECT_NEAR(perSite[static_cast<std::size_t>(s)], expected, 5.0 * spread) << "site " << s;
  }
  // A uniform fraction has mean 0.5 and variance 1/12. For 20000 of them the standard error is
  // about 0.002, which allows a difference of about 0.01.
  EXPECT_NEAR(static_cast<double>(fractions / placed), 0.5, 5.0 * std::sqrt(1.0 / 12.0 / placed));
}

// The records of one genealogy without recombination, worked out from the
// draws directly: every site has the same history, so one set of records
// stands for all of them.
struct SiteRecords {
  // The sum of the times of the coalescences that come before the outgroup joins; coalesce keeps
  // the last of these times, and fixed the time of the join.
  double poly = 0.0;
  double coalesce = 0.0;
  double fixed = 0.0;
};

// Has to use the stream in exactly the engine's order, including draws whose value plays no part.
// One draw more or fewer would shift all later times and choices.
SiteRecords ReplayWithoutRecombination(SmallInt n, double divergence, RandomStream& random) {
  std::set<AlleleNumber> lineages;
  for (AlleleNumber a = 1; a <= n; ++a) {
    lineages.insert(a);
  }
  auto waitingTime = [&]() {
    // A draw of exactly 0 would give an infinite time, so it is thrown away and drawn again.
    long double u = random.Draw();
    while (u == 0.0L) {
      u = random.Draw();
    }
    const auto k = static_cast<long long>(lineages.size());
    // The rate is k * (k - 1) without the usual half, which sets the unit of time: 3 lineages wait
    // 1/6 on average, and 2 wait 1/2.
    return static_cast<double>(-std::log(u) / static_cast<long double>(k * (k - 1)));
  };
  // Draws numbers between the lowest and highest present until one fits. Numbers freed by earlier
  // coalescences are rejected, each at the cost of one more draw. No lineage has the number 0, so
  // drawLineage(0) rules out nothing.
  auto drawLineage = [&](AlleleNumber other) {
    const AlleleNumber lo = *lineages.begin();
    const AlleleNumber hi = *lineages.rbegin();
    while (true) {
      // The range is widened by half a unit at both ends so that rounding gives each number an
      // equal share. From -1 to 4 there are 6 numbers, and a draw of 0.6 gives 3.6 - 1.5 = 2.1 and
      // so lineage 2.
      const long double x = random.Draw() * static_cast<long double>(hi - lo + 1) + lo - 0.5L;
      const auto c = static_cast<AlleleNumber>(std::nearbyint(x));
      if (c != other && lineages.count(c) == 1) {
        return c;
      }
    }
  };
  SiteRecords records;
  double t = 0.0;
  while (t < divergence && lineages.size() > 1) {
    t = StoreSum(t, waitingTime());
    // A waiting time that reaches the divergence ends the phase without an event, but its draw has
    // been used. The ancestral phase then draws a new time from the divergence on.
    if (t >= divergence) {
      break;
    }
    random.Draw();  // the event type: always a coalescence
    const AlleleNumber a1 = drawLineage(0);
    const AlleleNumber a2 = drawLineage(a1);
    records.poly = StoreSum(records.poly, t);
    records.coalesce = t;
    lineages.erase(a2);
  }
  // The outgroup sequence does not recombine, so its phase has no event.
  t = divergence;
  // The outgroup sequence comes in as lineage -1, so the draw now runs over a range that also
  // holds the unused 0.
  lineages.insert(-1);
  bool joined = false;
  // Goes on to a single lineage although the records no longer change after the join, because
  // these last events use draws too.
  while (lineages.size() > 1) {
    t = StoreSum(t, waitingTime());
    random.Draw();
    const AlleleNumber a1 = drawLineage(0);
    const AlleleNumber a2 = drawLineage(a1);
    // Just the first event that involves -1 is the join. Afterwards -1 may live on as the merged
    // lineage, and the flag keeps later events from overwriting the time.
    if (!joined && (a1 == -1 || a2 == -1)) {
      records.fixed = t;
      joined = true;
    } else if (!joined) {
      records.poly = StoreSum(records.poly, t);
      records.coalesce = t;
    }
    lineages.erase(a2);
  }
  return records;
}

TEST(ReferenceEngineTest, WithoutRecombinationTheDrawsGiveTheRecordsExactly) {
  struct Case {
    SmallInt n;
    double divergence;
  };
  for (const Case& c : {Case{2, 1.0}, Case{2, 0.05}, Case{3, 0.4}, Case{7, 0.3}, Case{5, -0.2}}) {
    ReferenceEngine engine;
    engine.Prepare(MakeSetup(c.n, 20, 3, 3, c.divergence));
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
      RandomStream random(seed);
      RandomStream replay(seed);
      engine.SimulateGenealogy(0.0, random);
      // The divergence is taken from the engine and not from the case, since a negative one such
      // as -0.2 runs as 0.
      const SiteRecords expected = ReplayWithoutRecombination(c.n, engine.GenealogyDivergenceTime(), replay);
      for (std::size_t s = 1; s <= 20; ++s) {
        ASSERT_EQ(engine.SitePolyTime()[s], expected.poly) << "n " << c.n << " seed " << seed;
        ASSERT_EQ(engine.SiteCoalesceTime()[s], expected.coalesce) << "n " << c.n << " seed " << seed;
        ASSERT_EQ(engine.SiteFixedTime()[s], expected.fixed) << "n " << c.n << " seed " << seed;
      }
      ASSERT_EQ(random.Raw(), replay.Raw()) << "the engine drew a different number of values";
    }
  }
}

// Mean and standard error of a sample.
struct SampleMean {
  double mean;
  double standardError;
};

// Needs at least two values, because the variance divides by their number less one. For 1, 2 and 3
// the mean is 2, the variance 1 and the standard error sqrt(1/3), about 0.58.
SampleMean Summarise(const std::vector<double>& values) {
  long double sum = 0.0L;
  for (double v : values) {
    sum += v;
  }
  const long double mean = sum / values.size();
  long double squares = 0.0L;
  for (double v : values) {
    squares += (v - mean) * (v - mean);
  }
  const long double variance = squares / (values.size() - 1);
  return {static_cast<double>(mean), static_cast<double>(std::sqrt(variance / values.size()))};
}

TEST(ReferenceEngineTest, LongSeparationGivesTheExpectedBranchLengths) {
  // With every ingroup coalescence long before the divergence T, the
  // polymorphism weight of a site is the total branch length of n sequences
  // (mean 1 + 1/2 + ... + 1/(n-1) on this clock) and the fixed-difference
  // weight is 2 x join time - the ingroup's root time (mean 2T + 1/n).
  struct Case {
    SmallInt n;
    LongInt numSites;
    double recomb;
    int replicates;
  };
  constexpr double kDivergence = 10.0;
  for (const Case& c : {Case{6, 10, 0.0, 6000}, Case{4, 20, 3.0, 800}}) {
    ReferenceEngine engine;
    engine.Prepare(MakeSetup(c.n, c.numSites, 5, 5, kDivergence));
    RandomStream random(20240607);
    std::vector<double> polyWeight;
    std::vector<double> fixedWeight;
    for (int r = 0; r < c.replicates; ++r) {
      engine.SimulateGenealogy(c.recomb, random);
      // From here on the last entry of each array is the total over all sites. One mean per
      // replicate is kept because sites of the same genealogy are not independent; counting them
      // singly would make the standard error too small.
      ASSERT_TRUE(engine.ComputeSiteWeights());
      // The mean weight over the sites of this replicate.
      polyWeight.push_back(engine.SitePolyTime().back() / c.numSites);
      fixedWeight.push_back(engine.SiteFixedTime().back() / c.numSites);
    }
    // For 6 sequences the sum 1 + 1/2 + 1/3 + 1/4 + 1/5 is about 2.283, and for 4 it is about
    // 1.833. The fixed weights are expected at about 20.167 and 20.25.
    double branchLength = 0.0;
    for (int i = 1; i < c.n; ++i) {
      branchLength += 1.0 / i;
    }
    const SampleMean poly = Summarise(polyWeight);
    const SampleMean fixed = Summarise(fixedWeight);
    EXPECT_NEAR(poly.mean, branchLength, 5.0 * poly.standardError) << "n " << c.n << " R " << c.recomb;
    EXPECT_NEAR(fixed.mean, 2.0 * kDivergence + 1.0 / c.n, 5.0 * fixed.standardError)
        << "n " << c.n << " R " << c.recomb;
  }
}

TEST(ReferenceEngineTest, SameSeedGivesTheSameReplicatesWhateverTheStartingCapacity) {
  const SimulationSetup setup = MakeSetup(12, 80, 12, 9, 0.7);
  ReferenceEngine roomy;
  // Starting with room for one entry, this engine has to enlarge its tables while the other still
  // has space. Growth must change neither the results nor the number of draws.
  ReferenceEngine tiny(1, 1);
  roomy.Prepare(setup);
  tiny.Prepare(setup);
  RandomStream first(99);
  RandomStream second(99);
  bool differsFromPrevious = false;
  std::vector<std::uint8_t> previous;
  for (int r = 0; r < 12; ++r) {
    roomy.SimulateReplicate(25.0, first);
    tiny.SimulateReplicate(25.0, second);
    ASSERT_TRUE(std::equal(roomy.SitePosition().begin(), roomy.SitePosition().end(), tiny.SitePosition().begin(),
                           tiny.SitePosition().end()));
    ASSERT_TRUE(
        std::equal(roomy.SitePoly().begin(), roomy.SitePoly().end(), tiny.SitePoly().begin(), tiny.SitePoly().end()));
    const std::vector<std::uint8_t> flags(roomy.SitePoly().begin(), roomy.SitePoly().end());
    // Guards against a comparison that proves nothing: two engines that returned the same table
    // every time would agree as well.
    differsFromPrevious = differsFromPrevious || (!previous.empty() && flags != previous);
    previous = flags;
  }
  EXPECT_EQ(first.Raw(), second.Raw());
  EXPECT_TRUE(differsFromPrevious);
}

TEST(ReferenceEngineTest, ReplicateWithoutPolymorphismWeightIsSimulatedAgain) {
  // Two sequences, no recombination and a short separation: often the
  // outgroup joins one of the two before they coalesce, leaving no
  // polymorphism weight. SimulateReplicate then repeats genealogy and weights
  // before any placement draw.
  const SimulationSetup setup = MakeSetup(2, 10, 2, 2, 0.05);
  ReferenceEngine whole;
  ReferenceEngine steps;
  whole.Prepare(setup);
  steps.Prepare(setup);
  RandomStream first(7);
  RandomStream second(7);
  LongInt repeated = 0;
  for (int r = 0; r < 60; ++r) {
    whole.SimulateReplicate(0.0, first);
    // The same replicate is put together by hand from the single steps, counting the genealogies
    // until one has polymorphism weight. The count must match the one the engine reports.
    LongInt genealogies = 0;
    do {
      steps.SimulateGenealogy(0.0, second);
      ++genealogies;
    } while (!steps.ComputeSiteWeights());
    steps.PlaceVariableSites(second);
    ASSERT_EQ(whole.LastReplicateGenealogies(), genealogies);
    repeated += genealogies > 1 ? 1 : 0;
    ASSERT_TRUE(std::equal(whole.SitePosition().begin(), whole.SitePosition().end(), steps.SitePosition().begin()));
    ASSERT_TRUE(std::equal(whole.SitePoly().begin(), whole.SitePoly().end(), steps.SitePoly().begin()));
    ASSERT_EQ(CheckReplicateTable(whole, setup), "");
  }
  // At least one replicate must have needed a second genealogy; otherwise the repeat would not
  // have been exercised at all.
  EXPECT_GT(repeated, 0);
  EXPECT_EQ(first.Raw(), second.Raw());
}

TEST(ReferenceEngineTest, NegativeDivergenceStartsTheAncestralPhaseAtZeroWithEveryLineage) {
  constexpr SmallInt n = 4;
  constexpr LongInt numSites = 20;
  ReferenceEngine engine;
  engine.Prepare(MakeSetup(n, numSites, 4, 4, -0.3));
  EXPECT_EQ(engine.GenealogyDivergenceTime(), 0.0);
  AlleleCounts ancestralStart;
  std::int64_t earlyEvents = 0;
  double firstTime = -1.0;
  ReferenceEngine::EventObserver check = [&](const ReferenceEngine&, const GenealogyEvent& event) {
    // The first two phases still announce their start, which is not counted. With a divergence of
    // 0 there is no time for anything else in them.
    if (event.phase != GenealogyPhase::kAncestral && event.kind != GenealogyEvent::Kind::kPhaseStart) {
      ++earlyEvents;
    }
    if (event.phase == GenealogyPhase::kAncestral && event.kind == GenealogyEvent::Kind::kPhaseStart) {
      ancestralStart = event.counts;
      // A negative time means that no ancestral event has been seen yet. It is set back at each
      // ancestral start, so the check after a genealogy is about that genealogy's first event.
      firstTime = -1.0;
    } else if (event.phase == GenealogyPhase::kAncestral && firstTime < 0.0) {
      firstTime = event.t;
    }
  };
  // The observer refers to local variables of this test, so they have to outlive the last
  // simulation.
  engine.SetEventObserver(check);
  RandomStream random(5);
  for (int r = 0; r < 20; ++r) {
    engine.SimulateGenealogy(2.0, random);
    EXPECT_EQ(earlyEvents, 0);
    // For 4 ingroup sequences and the outgroup on 20 sites, these values are 5, then 19 * 5 = 95
    // and 20 * 5 = 100, with lineage numbers from -1 to 4.
    EXPECT_EQ(ancestralStart.k, n + 1);
    EXPECT_EQ(ancestralStart.L, (numSites - 1) * (n + 1));
    EXPECT_EQ(ancestralStart.M, numSites * (n + 1));
    EXPECT_EQ(ancestralStart.lo, -1);
    EXPECT_EQ(ancestralStart.hi, n);
    EXPECT_GT(firstTime, 0.0);
    for (double p : engine.SitePolyTime()) {
      EXPECT_GE(p, 0.0);
    }
  }
}

struct RecombinationRegime {
  const char* name;
  double recomb;
  double divergence;
  bool outgroupRecombines;  // before the divergence
  bool loneLineageGoesOn;   // a single ingroup lineage still has events
  int anyRecombination;     // 1: some, 0: none, -1: either
};

void PrintTo(const RecombinationRegime& c, std::ostream* out) { *out << c.name; }

class RecombinationThreshold : public ::testing::TestWithParam<RecombinationRegime> {};

TEST_P(RecombinationThreshold, DecidesWhichLineagesMayRecombine) {
  const RecombinationRegime& c = GetParam();
  ReferenceEngine engine;
  // With 2 sequences the ingroup is often down to one lineage well before the divergence, which is
  // the situation the lone-lineage checks need.
  engine.Prepare(MakeSetup(2, 10, 2, 2, c.divergence));
  EventChecker checker(engine);
  RandomStream random(31);
  for (int r = 0; r < 40; ++r) {
    engine.SimulateGenealogy(c.recomb, random);
    ASSERT_EQ(checker.Failure(), "");
  }
  using Kind = GenealogyEvent::Kind;
  // The outgroup starts as a single sequence and has nothing to coalesce with, so events in its
  // phase show that it was able to recombine.
  const std::int64_t outgroupEvents = checker.Events(GenealogyPhase::kOutgroup, Kind::kCoalescence) +
                                      checker.Events(GenealogyPhase::kOutgroup, Kind::kRecombination);
  const std::int64_t recombinations = checker.Events(GenealogyPhase::kIngroup, Kind::kRecombination) +
                                      checker.Events(GenealogyPhase::kOutgroup, Kind::kRecombination) +
                                      checker.Events(GenealogyPhase::kAncestral, Kind::kRecombination);
  EXPECT_EQ(outgroupEvents > 0, c.outgroupRecombines);
  EXPECT_EQ(checker.LoneIngroupEvents() > 0, c.loneLineageGoesOn);
  // With one lineage the coalescence rate is 0: its events are recombinations.
  EXPECT_EQ(checker.LoneIngroupRecombinations(), checker.LoneIngroupEvents());
  // A value of -1 leaves the question open, and the totals are then not compared.
  if (c.anyRecombination >= 0) {
    EXPECT_EQ(recombinations > 0, c.anyRecombination == 1);
  }
}

// The values 0.005 and 0.01 lie on the two sides of the threshold. Their long divergence of 400
// gives rare events time to happen, so finding none below it says something.
INSTANTIATE_TEST_SUITE_P(Regimes, RecombinationThreshold,
                         ::testing::Values(RecombinationRegime{"JustBelow", 0.005, 400.0, false, false, -1},
                                           RecombinationRegime{"AtTheThreshold", 0.01, 400.0, true, true, 1},
                                           RecombinationRegime{"Typical", 1.0, 5.0, true, true, 1},
                                           RecombinationRegime{"SlightlyNegative", -0.00001, 3.0, false, false, 0},
                                           RecombinationRegime{"None", 0.0, 3.0, false, false, 0}),
                         [](const ::testing::TestParamInfo<RecombinationRegime>& param) {
                           return std::string(param.param.name);
                         });

// Each setup breaks one limit: a single sequence, a single site, and no variable site to place.
// Other tests here run with 2 sequences and with 2 sites, so the limits lie just below those.
TEST(ReferenceEngineTest, SetupOutOfRangeIsRefused) {
  ReferenceEngine engine;
  EXPECT_THROW(engine.Prepare(MakeSetup(1, 10, 1, 1, 0.5)), std::invalid_argument);
  EXPECT_THROW(engine.Prepare(MakeSetup(2, 1, 1, 1, 0.5)), std::invalid_argument);
  EXPECT_THROW(engine.Prepare(MakeSetup(2, 10, 0, 0, 0.5)), std::invalid_argument);
}

// The first three numbers are the records of one site, and the last two are the weights that must
// come out of them.
struct WeightCase {
  const char* name;
  double poly;
  double coalesce;
  double fixed;
  double polyWeight;
  double fixedWeight;
};

TEST(ReferenceSitePlacementTest, RecordsBecomeWeightsAndRunningTotals) {
  // The expected weights follow poly + coalesce and 2 * fixed - coalesce. In the first case these
  // are 0.3 + 0.3 = 0.6 and 1.8 - 0.3 = 1.5; without a coalescence before the join they are 0 and
  // 1.4.
  const std::vector<WeightCase> cases{
      {"CoalescedBeforeTheJoin", 0.3, 0.3, 0.9, 0.6, 1.5},
      {"SeveralCoalescences", 0.1 + 0.4, 0.4, 1.0, 0.9, 1.6},
      {"JoinedBeforeAnyCoalescence", 0.0, 0.0, 0.7, 0.0, 1.4},
      {"JoinedBeforeTheLastCoalescence", 0.2, 0.2, 0.2, 0.4, 0.2},
  };
  std::vector<double> poly{0.0};
  std::vector<double> coalesce{0.0};
  std::vector<double> fixed{0.0};
  for (const WeightCase& c : cases) {
    poly.push_back(c.poly);
    coalesce.push_back(c.coalesce);
    fixed.push_back(c.fixed);
  }
  // The vectors are changed in place: afterwards poly and fixed hold running totals and no longer
  // the records pushed above.
  EXPECT_TRUE(TurnRecordsIntoRunningTotals(poly, coalesce, fixed));
  double polyTotal = 0.0;
  double fixedTotal = 0.0;
  // The polymorphism totals run 0.6, 1.5, 1.5, 1.9; the third site adds nothing. The small
  // tolerance allows for the rounding of the sums.
  for (std::size_t s = 1; s <= cases.size(); ++s) {
    polyTotal += cases[s - 1].polyWeight;
    fixedTotal += cases[s - 1].fixedWeight;
    EXPECT_NEAR(poly[s], polyTotal, 1e-14) << cases[s - 1].name;
    EXPECT_NEAR(fixed[s], fixedTotal, 1e-14) << cases[s - 1].name;
  }
  EXPECT_EQ(poly[0], 0.0);

  // No polymorphism weight anywhere: nothing can be placed.
  std::vector<double> none{0.0, 0.0, 0.0};
  std::vector<double> noCoalescence{0.0, 0.0, 0.0};
  std::vector<double> joins{0.0, 0.5, 0.5};
  EXPECT_FALSE(TurnRecordsIntoRunningTotals(none, noCoalescence, joins));
  // The totals of the fixed differences are completed even when the answer is false: two sites of
  // 2 * 0.5 each make 2.0.
  EXPECT_EQ(joins[2], 2.0);
}

TEST(ReferenceSitePlacementTest, DrawFindsTheSiteWhoseIntervalHoldsIt) {
  // The weights behind these totals are 1, 0, 2 and 0.5. A draw of 1.0 therefore goes to site 3,
  // as site 2 has no interval, and 3.5 lies past the last one and gives 0.
  const std::vector<double> totals{0.0, 1.0, 1.0, 3.0, 3.5};
  struct Case {
    double x;
    LongInt site;
  };
  for (const Case& c :
       {Case{0.0, 1}, Case{0.999, 1}, Case{1.0, 3}, Case{2.9, 3}, Case{3.0, 4}, Case{3.49, 4}, Case{3.5, 0}}) {
    EXPECT_EQ(FindWeightedSite(totals, c.x), c.site) << "x " << c.x;
  }
  // Leading sites without weight are never drawn.
  EXPECT_EQ(FindWeightedSite(std::vector<double>{0.0, 0.0, 0.0, 2.0}, 0.0), 3);
}

TEST(ReferenceSitePlacementTest, SortOrdersByPositionMovingFlagsAlong) {
  struct Case {
    const char* name;
    std::vector<double> position;  // entry 0 unused
    std::vector<std::uint8_t> poly;
    std::vector<std::uint8_t> sortedPoly;
  };
  // In the first case the positions sort to 4.2, 9.9, 17.1, 17.6 and 30.0, and the flags follow as
  // 1, 0, 1, 1, 0. The case of equal positions fixes an order that a stable sort would not give,
  // so another sorting method could change the tables.
  const std::vector<Case> cases{
      // Polymorphisms on sites 17, 4, 17 and fixed differences on 9, 30.
      {"Typical", {0, 17.6, 4.2, 17.1, 9.9, 30.0}, {0, 1, 1, 1, 0, 0}, {0, 1, 0, 1, 1, 0}},
      {"TwoEntries", {0, 8.5, 3.25}, {0, 1, 0}, {0, 0, 1}},
      {"AlreadySorted", {0, 1.0, 2.0, 3.0}, {0, 0, 1, 0}, {0, 0, 1, 0}},
      // Equal positions: the exchange at step 1 carries the fixed difference
      // behind the polymorphism that stood after it.
      {"TieAfterAnExchange", {0, 5.25, 5.25, 3.5}, {0, 0, 1, 1}, {0, 1, 1, 0}},
  };
  // Taken by value because the sort works in place and the list of cases is constant.
  for (Case c : cases) {
    SortVariableSites(c.position, c.poly, 40);
    // Starts at entry 1, since entry 0 is unused and takes no part in the order.
    EXPECT_TRUE(std::is_sorted(c.position.begin() + 1, c.position.end())) << c.name;
    EXPECT_EQ(c.poly, c.sortedPoly) << c.name;
  }
}

}  // namespace
}  // namespace halvorn
