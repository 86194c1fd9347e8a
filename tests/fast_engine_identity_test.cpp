// The fast engine against the reference engine: for the same seed both must
// take the same draws and leave the same per-site records, running totals
// and replicate tables, replicate after replicate.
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
#include <string>
#include <tuple>
#include <vector>

#include "common/random_stream.h"
#include "sim/divergence_time.h"
#include "sim/fast_engine.h"
#include "sim/reference_engine.h"

namespace halvorn {
namespace {

struct Configuration {
  SimulationSetup setup;
  double recomb = 0.0;
  std::uint32_t seed = 0;
  int replicates = 1;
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

// Runs both engines step by step; an empty string when they agree.
std::string CompareEngines(const Configuration& c, ReferenceEngine& reference, FastEngine& fast) {
  reference.Prepare(c.setup);
  fast.Prepare(c.setup);
  RandomStream referenceRandom(c.seed);
  RandomStream fastRandom(c.seed);
  std::ostringstream problem;
  problem.precision(17);
  for (int replicate = 1; replicate <= c.replicates; ++replicate) {
    // Every third replicate goes through the engine contract in one call.
    if (replicate % 3 == 0) {
      reference.SimulateReplicate(c.recomb, referenceRandom);
      fast.SimulateReplicate(c.recomb, fastRandom);
      if (Peek(referenceRandom) != Peek(fastRandom)) {
        problem << "replicate " << replicate << ": the streams part";
        return problem.str();
      }
    } else {
      bool placeable = false;
      int genealogy = 0;
      while (!placeable) {
        ++genealogy;
        reference.SimulateGenealogy(c.recomb, referenceRandom);
        fast.SimulateGenealogy(c.recomb, fastRandom);
        problem << "replicate " << replicate << ", genealogy " << genealogy << " (" << reference.LastGenealogyEvents()
                << " reference events, " << fast.LastGenealogyEvents() << " fast): ";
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
    const Configuration c = DrawConfiguration(g, 12, 2000, 20.0, 400.0);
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
    c.setup = SimulationSetup{k.n, k.sites, k.poly, k.fixed, k.divergence};
    c.recomb = k.recomb;
    c.seed = seed++;
    c.replicates = k.replicates;
    EXPECT_EQ(CompareEngines(c, reference, fast), "") << Describe(c);
  }
}

}  // namespace
}  // namespace halvorn
