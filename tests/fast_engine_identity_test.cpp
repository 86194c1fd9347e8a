// The fast engine against the reference engine: for the same seed both must
// take the same draws, report the same events, and leave the same per-site
// records, running totals and replicate tables, replicate after replicate.
// The fast engine's events are checked against the reference engine's as
// they come, so that a parting names the first event that differs; in some
// configurations both engines' invariants are verified after every event.
//
// The default sweep (thousands of small configurations and a few large
// ones) takes seconds; HALVORN_IDENTITY_SWEEP=<factor> multiplies the number
// of random configurations and widens them to the full ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/random_stream.h"
#include "reference/reference_engine.h"
#include "scripted_random_stream.h"
#include "sim/divergence_time.h"
#include "sim/fast_engine.h"
#include "sim/genealogy_event.h"

namespace halvorn {
namespace {

struct Configuration {
  SimulationSetup setup;
  double recomb = 0.0;
  std::uint32_t seed = 0;
  int replicates = 1;
  bool verifyEachEvent = false;  // both engines' invariants after every event
};

std::string Describe(const Configuration& c) {
  std::ostringstream text;
  text.precision(17);
  text << "n=" << c.setup.NumSequences << " sites=" << c.setup.NumSites << " poly=" << c.setup.NumPoly
       << " fixed=" << c.setup.NumFixed << " T=" << c.setup.DivergenceTime << " R=" << c.recomb << " seed=" << c.seed
       << " replicates=" << c.replicates;
  return text.str();
}

// The next raw output of a copy of the stream: equal for two streams exactly
// when they have taken the same number of draws (from the same seed).
std::uint32_t Peek(const RandomStream& random) {
  RandomStream copy = random;
  return copy.Raw();
}

// The first site at which two tables differ, or -1.
long FirstDifference(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t s = 0; s < a.size(); ++s) {
    if (!(a[s] == b[s])) return static_cast<long>(s);
  }
  return -1;
}

std::string DescribeEvent(const GenealogyEvent& e) {
  using Kind = GenealogyEvent::Kind;
  static const char* const kPhases[] = {"ingroup", "outgroup", "ancestral"};
  std::ostringstream text;
  text.precision(17);
  text << (e.kind == Kind::kPhaseStart    ? "start"
           : e.kind == Kind::kCoalescence ? "coalescence"
                                          : "recombination")
       << " in the " << kPhases[static_cast<int>(e.phase)] << " phase at t=" << e.t;
  if (e.kind == Kind::kCoalescence) text << " of lineages " << e.a1 << " and " << e.a2;
  if (e.kind == Kind::kRecombination) text << " of lineage " << e.a1 << " into " << e.a2 << " at " << e.b;
  text << " (k=" << e.counts.k << " L=" << e.counts.L << " M=" << e.counts.M << " lo=" << e.counts.lo
       << " hi=" << e.counts.hi << ")";
  return text.str();
}

// Thrown out of the fast engine's observer when the engines part.
struct EnginesParted {
  std::string problem;
};

// The reference engine's events of one step (a genealogy or a replicate),
// and the fast engine's checked against them as they come: the first
// difference stops the fast engine at once and names the event.
class EventComparison {
 public:
  EventComparison(ReferenceEngine& reference, FastEngine& fast, bool verifyEachEvent)
      : reference_(reference), fast_(fast) {
    reference.SetEventObserver([this, verifyEachEvent](const ReferenceEngine& engine, const GenealogyEvent& event) {
      expected_.push_back(event);
      if (verifyEachEvent) {
        const std::string problem = engine.Tables().Verify();
        if (!problem.empty())
          throw EnginesParted{"the reference tables after " + DescribeEvent(event) + ": " + problem};
      }
    });
    fast.SetEventObserver([this, verifyEachEvent](const FastEngine& engine, const GenealogyEvent& event) {
      Check(event);
      if (verifyEachEvent) {
        try {
          engine.Verify();
        } catch (const std::logic_error& broken) {
          throw EnginesParted{Where() + ": after " + DescribeEvent(event) + ": " + broken.what()};
        }
      }
    });
  }

  EventComparison(const EventComparison&) = delete;
  EventComparison& operator=(const EventComparison&) = delete;
  ~EventComparison() {
    reference_.SetEventObserver(nullptr);
    fast_.SetEventObserver(nullptr);
  }

  void StartReference() { expected_.clear(); }
  void StartFast() {
    seen_ = 0;
    genealogy_ = 0;
    event_ = 0;
  }
  // After the fast engine's step: the reference's events it did not report.
  std::string Missing() const {
    if (seen_ == expected_.size()) return {};
    return Where() + ": the fast engine stopped before the reference's " + DescribeEvent(expected_[seen_]);
  }

 private:
  std::string Where() const {
    std::ostringstream text;
    text << "genealogy " << genealogy_ << ", event " << event_;
    return text.str();
  }
  void Check(const GenealogyEvent& event) {
    if (event.kind == GenealogyEvent::Kind::kPhaseStart) {
      if (event.phase == GenealogyPhase::kIngroup) {
        ++genealogy_;
        event_ = 0;
      }
    } else {
      ++event_;
    }
    if (seen_ >= expected_.size()) {
      throw EnginesParted{Where() + ": the fast engine goes on with " + DescribeEvent(event) +
                          " after the reference's last event"};
    }
    const GenealogyEvent& expected = expected_[seen_++];
    if (!(event == expected)) {
      throw EnginesParted{Where() + " is the first to differ: reference " + DescribeEvent(expected) + ", fast " +
                          DescribeEvent(event)};
    }
  }

  ReferenceEngine& reference_;
  FastEngine& fast_;
  std::vector<GenealogyEvent> expected_;
  std::size_t seen_ = 0;
  int genealogy_ = 0;
  std::int64_t event_ = 0;
};

// Runs both engines step by step from copies of `start`; an empty string
// when they agree.
std::string CompareEngines(const Configuration& c, ReferenceEngine& reference, FastEngine& fast,
                           const RandomStream& start) {
  reference.Prepare(c.setup);
  fast.Prepare(c.setup);
  RandomStream referenceRandom = start;
  RandomStream fastRandom = start;
  EventComparison events(reference, fast, c.verifyEachEvent);
  std::ostringstream problem;
  problem.precision(17);
  // The reference engine's step, then the fast engine's against its events.
  auto step = [&](auto&& referenceStep, auto&& fastStep) {
    events.StartReference();
    referenceStep();
    events.StartFast();
    try {
      fastStep();
      fast.Verify();
    } catch (const EnginesParted& parted) {
      return parted.problem;
    } catch (const std::logic_error& broken) {
      return std::string("after the step: ") + broken.what();
    }
    return events.Missing();
  };
  for (int replicate = 1; replicate <= c.replicates; ++replicate) {
    // Every third replicate goes through the engine contract in one call.
    if (replicate % 3 == 0) {
      const std::string parted = step([&] { reference.SimulateReplicate(c.recomb, referenceRandom); },
                                      [&] { fast.SimulateReplicate(c.recomb, fastRandom); });
      if (!parted.empty()) {
        problem << "replicate " << replicate << ", " << parted;
        return problem.str();
      }
      if (Peek(referenceRandom) != Peek(fastRandom)) {
        problem << "replicate " << replicate << ": the streams part";
        return problem.str();
      }
    } else {
      bool placeable = false;
      int genealogy = 0;
      while (!placeable) {
        ++genealogy;
        const std::string parted = step([&] { reference.SimulateGenealogy(c.recomb, referenceRandom); },
                                        [&] { fast.SimulateGenealogy(c.recomb, fastRandom); });
        problem << "replicate " << replicate << ", genealogy " << genealogy << " (" << reference.LastGenealogyEvents()
                << " reference events, " << fast.LastGenealogyEvents() << " fast): ";
        if (!parted.empty()) {
          problem << parted;
          return problem.str();
        }
        if (Peek(referenceRandom) != Peek(fastRandom) ||
            reference.LastGenealogyEvents() != fast.LastGenealogyEvents()) {
          problem << "the streams part";
          return problem.str();
        }
        const struct {
          const char* name;
          std::span<const double> expected;
          std::span<const double> actual;
        } records[] = {
            {"SitePolyTime", reference.SitePolyTime(), fast.SitePolyTime()},
            {"SiteCoalesceTime", reference.SiteCoalesceTime(), fast.SiteCoalesceTime()},
            {"SiteFixedTime", reference.SiteFixedTime(), fast.SiteFixedTime()},
        };
        for (const auto& record : records) {
          const long s = FirstDifference(record.expected, record.actual);
          if (s >= 0) {
            problem << record.name << "[" << s << "] " << record.expected[static_cast<std::size_t>(s)]
                    << " != " << record.actual[static_cast<std::size_t>(s)];
            return problem.str();
          }
        }
        placeable = reference.ComputeSiteWeights();
        if (fast.ComputeSiteWeights() != placeable) {
          problem << "the engines disagree on whether the weights can be placed";
          return problem.str();
        }
        try {
          fast.Verify();
        } catch (const std::logic_error& broken) {
          problem << "after the weights: " << broken.what();
          return problem.str();
        }
        for (const auto& [name, expected, actual] :
             {std::tuple{"running polymorphism weight", reference.SitePolyTime(), fast.SitePolyTime()},
              std::tuple{"running fixed-difference weight", reference.SiteFixedTime(), fast.SiteFixedTime()}}) {
          const long s = FirstDifference(expected, actual);
          if (s >= 0) {
            problem << name << "[" << s << "] differs";
            return problem.str();
          }
        }
        problem.str("");
      }
      reference.PlaceVariableSites(referenceRandom);
      fast.PlaceVariableSites(fastRandom);
      if (Peek(referenceRandom) != Peek(fastRandom)) {
        problem << "replicate " << replicate << ": the placement draws part";
        return problem.str();
      }
    }
    const auto referencePoly = reference.SitePoly();
    const auto fastPoly = fast.SitePoly();
    if (!std::equal(referencePoly.begin(), referencePoly.end(), fastPoly.begin(), fastPoly.end()) ||
        FirstDifference(reference.SitePosition(), fast.SitePosition()) >= 0) {
      problem << "replicate " << replicate << ": the replicate tables differ";
      return problem.str();
    }
  }
  return {};
}

std::string CompareEngines(const Configuration& c, ReferenceEngine& reference, FastEngine& fast) {
  return CompareEngines(c, reference, fast, RandomStream(c.seed));
}

int SweepFactor() {
  const char* text = std::getenv("HALVORN_IDENTITY_SWEEP");
  if (text == nullptr) return 0;
  const int factor = std::atoi(text);
  return factor > 0 ? factor : 0;
}

// Recombination parameters: the grid 0, 0.005, 0.01, ... and reals between.
double DrawRecomb(std::mt19937_64& g, double highest) {
  static const double kGrid[] = {0.0, 0.005, 0.01, 0.02, 0.05, 0.1,   0.2,   0.5,  1.0,
                                 2.0, 5.0,   10.0, 20.0, 50.0, 100.0, 150.0, 200.0};
  std::uniform_int_distribution<int> pick(0, 2);
  if (pick(g) == 0) {
    std::uniform_real_distribution<double> logR(std::log(0.001), std::log(highest));
    return std::exp(logR(g));
  }
  std::vector<double> grid;
  for (const double r : kGrid) {
    if (r <= highest) grid.push_back(r);
  }
  std::uniform_int_distribution<std::size_t> index(0, grid.size() - 1);
  return grid[index(g)];
}

// Recombination work grows with R times the sequence count: `budget` caps
// that product so that the reference engine keeps up.
Configuration DrawConfiguration(std::mt19937_64& g, int maxSequences, LongInt maxSites, double maxRecomb,
                                double budget) {
  Configuration c;
  std::uniform_int_distribution<int> sequences(2, maxSequences);
  // Sites spread evenly on a log scale from 10 up.
  std::uniform_real_distribution<double> logSites(std::log(10.0), std::log(static_cast<double>(maxSites)));
  std::uniform_int_distribution<LongInt> poly(1, 40);
  std::uniform_int_distribution<LongInt> fixed(0, 40);
  std::uniform_int_distribution<int> kind(0, 5);
  c.setup.NumSequences = static_cast<SmallInt>(sequences(g));
  c.setup.NumSites = static_cast<LongInt>(std::lround(std::exp(logSites(g))));
  c.setup.NumPoly = poly(g);
  c.setup.NumFixed = fixed(g);
  switch (kind(g)) {
    case 0:
      c.setup.DivergenceTime = 0.0;
      break;
    case 1:  // negative: the genealogy starts the ancestral phase at 0
      c.setup.DivergenceTime = -std::uniform_real_distribution<double>(0.0, 1.0)(g);
      break;
    case 2:
      c.setup.DivergenceTime = std::uniform_real_distribution<double>(0.0, 0.3)(g);
      break;
    case 3:
      c.setup.DivergenceTime = std::uniform_real_distribution<double>(0.0, 8.0)(g);
      break;
    default:  // as a run estimates it from the data
      c.setup.DivergenceTime = EstimateDivergenceTime(c.setup.NumSequences, c.setup.NumPoly, c.setup.NumFixed);
      break;
  }
  c.recomb = DrawRecomb(g, maxRecomb);
  if (c.recomb * c.setup.NumSequences > budget) {
    c.setup.NumSequences = static_cast<SmallInt>(std::max(2.0, std::floor(budget / c.recomb)));
  }
  c.seed = static_cast<std::uint32_t>(g());
  c.replicates = std::uniform_int_distribution<int>(1, 4)(g);
  return c;
}

TEST(FastEngineIdentity, ManySmallRandomConfigurations) {
  std::mt19937_64 g(20240611);
  ReferenceEngine reference;
  FastEngine fast;
  const int count = 4000 * std::max(1, SweepFactor());
  for (int i = 0; i < count; ++i) {
    Configuration c = DrawConfiguration(g, 12, 2000, 20.0, 400.0);
    c.verifyEachEvent = i % 4 == 0;
    const std::string problem = CompareEngines(c, reference, fast);
    ASSERT_EQ(problem, "") << "configuration " << i << ": " << Describe(c);
  }
}

TEST(FastEngineIdentity, MediumRandomConfigurations) {
  std::mt19937_64 g(77031);
  ReferenceEngine reference;
  FastEngine fast;
  const int sweep = SweepFactor();
  const int count = sweep > 0 ? 200 * sweep : 800;
  for (int i = 0; i < count; ++i) {
    const Configuration c =
        sweep > 0 ? DrawConfiguration(g, 60, 20000, 200.0, 2000.0) : DrawConfiguration(g, 60, 5000, 50.0, 400.0);
    const std::string problem = CompareEngines(c, reference, fast);
    ASSERT_EQ(problem, "") << "configuration " << i << ": " << Describe(c);
  }
}

// Corners: two sequences, the fewest sites, the thresholds of R, a
// parameter slightly below 0, divergence times at and below 0, and a few
// large genealogies.
TEST(FastEngineIdentity, ChosenConfigurations) {
  struct Case {
    SmallInt n;
    LongInt sites;
    LongInt poly;
    LongInt fixed;
    double divergence;
    double recomb;
    int replicates;
  };
  const Case cases[] = {
      {2, 10, 1, 1, 0.0, 0.0, 50},        {2, 10, 2, 1, -0.25, 0.0, 50},     {2, 10, 3, 3, 0.5, 0.005, 50},
      {2, 100, 1, 1, 1.0, 0.01, 50},      {2, 100, 5, 5, 2.0, -0.00001, 50}, {3, 10, 4, 2, 1.5, 500.0, 5},
      {2, 20000, 30, 30, 3.0, 200.0, 2},  {60, 20000, 30, 30, 1.0, 5.0, 2},  {60, 2000, 30, 30, 0.4, 20.0, 2},
      {10, 1000, 10, 20, 1.3, 50.0, 3},   {20, 20000, 40, 0, -0.05, 0.5, 3}, {40, 10, 2, 2, 0.8, 200.0, 3},
      {50, 10000, 30, 30, 3.2, 200.0, 1},
  };
  ReferenceEngine reference;
  FastEngine fast;
  std::uint32_t seed = 1;
  for (const Case& k : cases) {
    Configuration c;
    c.setup = SimulationSetup{k.n, k.sites, k.poly, k.fixed, k.divergence, NullModel::kClassic};
    c.recomb = k.recomb;
    c.seed = seed++;
    c.replicates = k.replicates;
    c.verifyEachEvent = k.sites <= 2000;
    EXPECT_EQ(CompareEngines(c, reference, fast), "") << Describe(c);
  }
}

// The outputs a stream has given since it was `start`, up to `limit` (-1
// beyond).
int OutputsTaken(const RandomStream& start, const RandomStream& now, int limit) {
  RandomStream probe = start;
  for (int taken = 0; taken <= limit; ++taken) {
    if (Peek(probe) == Peek(now)) return taken;
    probe.Raw();
  }
  return -1;
}

// The events and the replicate table of one replicate from `random`, and the
// outputs it took.
struct ReplicateRecord {
  std::vector<GenealogyEvent> events;
  std::vector<double> positions;
  int outputs = 0;
};
template <typename Engine>
ReplicateRecord RecordReplicate(Engine& engine, const Configuration& c, const RandomStream& start) {
  ReplicateRecord record;
  engine.SetEventObserver([&record](const Engine&, const GenealogyEvent& event) { record.events.push_back(event); });
  engine.Prepare(c.setup);
  RandomStream random = start;
  engine.SimulateReplicate(c.recomb, random);
  engine.SetEventObserver(nullptr);
  const auto positions = engine.SitePosition();
  record.positions.assign(positions.begin(), positions.end());
  record.outputs = OutputsTaken(start, random, test_support::kScriptableOutputs);
  return record;
}

Configuration SmallConfiguration(double divergence, double recomb) {
  Configuration c;
  c.setup = SimulationSetup{3, 30, 3, 2, divergence, NullModel::kClassic};
  c.recomb = recomb;
  c.seed = 99;
  c.verifyEachEvent = true;
  return c;
}

// A genealogy's first draw is a waiting time: drawn as exactly 0 (once or
// twice in a row), it is drawn again, and both engines then go on exactly
// as on the stream without those outputs. The ingroup phase draws first
// when the divergence time is above 0, the ancestral phase when it is 0.
TEST(FastEngineIdentity, AWaitingTimeDrawOfZeroIsDrawnAgain) {
  ReferenceEngine reference;
  FastEngine fast;
  for (const double divergence : {0.7, 0.0}) {
    for (const int zeros : {1, 2}) {
      const Configuration c = SmallConfiguration(divergence, 2.0);
      const RandomStream scripted = zeros == 1 ? test_support::ScriptedRandomStream(c.seed, {{0, 0}})
                                               : test_support::ScriptedRandomStream(c.seed, {{0, 0}, {1, 0}});
      RandomStream scriptedCopy = scripted;
      for (int i = 0; i < zeros; ++i) ASSERT_EQ(scriptedCopy.Raw(), 0U);
      RandomStream skipped(c.seed);
      for (int i = 0; i < zeros; ++i) skipped.Raw();

      const ReplicateRecord expected = RecordReplicate(reference, c, skipped);
      // Beyond the scripted outputs the two streams differ.
      ASSERT_GT(expected.outputs, 0);
      ASSERT_LT(expected.outputs + zeros, test_support::kScriptableOutputs);
      ASSERT_GT(expected.events.size(), 3U) << "the replicate should have events besides the phase starts";
      const ReplicateRecord referenceRecord = RecordReplicate(reference, c, scripted);
      const ReplicateRecord fastRecord = RecordReplicate(fast, c, scripted);
      EXPECT_TRUE(referenceRecord.events == expected.events) << "reference, T " << divergence << ", zeros " << zeros;
      EXPECT_TRUE(fastRecord.events == expected.events) << "fast, T " << divergence << ", zeros " << zeros;
      EXPECT_EQ(referenceRecord.positions, expected.positions);
      EXPECT_EQ(fastRecord.positions, expected.positions);
      EXPECT_EQ(referenceRecord.outputs, expected.outputs + zeros);
      EXPECT_EQ(fastRecord.outputs, expected.outputs + zeros);
      EXPECT_EQ(CompareEngines(c, reference, fast, scripted), "") << "T " << divergence << ", zeros " << zeros;
    }
  }
}

// A draw of exactly 0 wherever it lands in a replicate: a waiting time
// draws again; an event type is then a recombination when P > 0; a lineage
// drawn from lo..hi rounds lo - 0.5 to the even neighbour; a breakpoint is
// the first link; a placement takes the first site of positive weight at
// its very start. The engines must agree on every one, so a 0 (and two in a
// row) is scripted at each position of the replicate's draws in turn.
TEST(FastEngineIdentity, ZeroDrawsAgreeWhereverTheyLand) {
  ReferenceEngine reference;
  FastEngine fast;
  const Configuration configurations[] = {
      SmallConfiguration(0.7, 2.0),  // every phase, recombinations
      SmallConfiguration(0.0, 0.5),  // straight to the ancestral phase
      SmallConfiguration(0.3, 0.0),  // no recombination: P = 0
  };
  for (const Configuration& c : configurations) {
    const int draws = RecordReplicate(reference, c, RandomStream(c.seed)).outputs;
    ASSERT_GT(draws, 0);
    ASSERT_LT(draws + 1, test_support::kScriptableOutputs);
    for (int p = 0; p < draws; ++p) {
      EXPECT_EQ(CompareEngines(c, reference, fast, test_support::ScriptedRandomStream(c.seed, {{p, 0}})), "")
          << Describe(c) << ", a 0 at output " << p;
      EXPECT_EQ(CompareEngines(c, reference, fast, test_support::ScriptedRandomStream(c.seed, {{p, 0}, {p + 1, 0}})),
                "")
          << Describe(c) << ", a 0 at outputs " << p << " and " << p + 1;
    }
  }
}

}  // namespace
}  // namespace halvorn
