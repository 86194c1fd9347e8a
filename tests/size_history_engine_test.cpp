// The fast engine with populations whose sizes change: a history of
// constant sizes draws the replicates of no history, bit for bit, and the
// coalescence rate follows the sizes (the mean time to the first
// coalescence of two lineages, against its analytic value).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/random_stream.h"
#include "sim/fast_engine.h"
#include "sim/genealogy_event.h"
#include "sim/size_history.h"

namespace halvorn {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SizeHistoryEngineTest, ConstantSizesDrawTheReplicatesOfNoHistory) {
  for (const NullModel model : {NullModel::kCoalescent, NullModel::kClassic}) {
    for (const double split : {0.0, 0.3, 2.0}) {
      SCOPED_TRACE(NullModelName(model) + " split " + std::to_string(split));
      const SimulationSetup plain{8, 300, 12, 9, split, model};
      SimulationSetup withHistory = plain;
      withHistory.DivergenceTime = 99.0;  // not read with a history
      withHistory.History = std::make_shared<const SizeHistory>(ConstantSizeHistory(split));
      FastEngine a;
      FastEngine b;
      a.Prepare(plain);
      b.Prepare(withHistory);
      RandomStream ra(17U);
      RandomStream rb(17U);
      for (const double recomb : {0.0, 4.0, 30.0}) {
        for (int r = 0; r < 20; ++r) {
          a.SimulateReplicate(recomb, ra);
          b.SimulateReplicate(recomb, rb);
          ASSERT_EQ(a.LastGenealogyEvents(), b.LastGenealogyEvents());
          for (std::size_t p = 1; p < a.SitePosition().size(); ++p) {
            ASSERT_EQ(a.SitePosition()[p], b.SitePosition()[p]);
            ASSERT_EQ(a.SitePoly()[p], b.SitePoly()[p]);
          }
        }
      }
      EXPECT_EQ(ra.Raw(), rb.Raw());
    }
  }
}

// The mean of the first coalescence time of two ingroup lineages without
// recombination, over many genealogies, and its standard error.
struct Mean {
  double mean;
  double error;
};

Mean FirstCoalescence(const SizeHistory& history, int genealogies) {
  SimulationSetup setup{2, 10, 1, 1, 0.0, NullModel::kCoalescent};
  setup.History = std::make_shared<const SizeHistory>(history);
  FastEngine engine;
  engine.Prepare(setup);
  double first = -1.0;
  engine.SetEventObserver([&first](const FastEngine&, const GenealogyEvent& event) {
    if (event.kind == GenealogyEvent::Kind::kCoalescence && event.phase == GenealogyPhase::kIngroup && first < 0.0) {
      first = event.t;
    }
  });
  RandomStream random(2024U);
  long double sum = 0.0L;
  long double squares = 0.0L;
  for (int g = 0; g < genealogies; ++g) {
    first = -1.0;
    engine.SimulateGenealogy(0.0, random);
    EXPECT_GE(first, 0.0);
    sum += first;
    squares += static_cast<long double>(first) * first;
  }
  const long double mean = sum / genealogies;
  const long double variance = squares / genealogies - mean * mean;
  return Mean{static_cast<double>(mean), static_cast<double>(std::sqrt(variance / genealogies))};
}

// The expected time: the integral of the survival exp(-integral of 2 f)
// over [0, end), f the coalescence factor, by the midpoint rule.
double ExpectedFirstCoalescence(const std::vector<SizeEpoch>& epochs) {
  long double expected = 0.0L;
  long double hazard = 0.0L;
  long double start = 0.0L;
  for (const SizeEpoch& epoch : epochs) {
    const long double end = epoch.end;
    const int steps = 200000;
    const long double dt = (end - start) / steps;
    for (int i = 0; i < steps; ++i) {
      const long double mid = start + (i + 0.5L) * dt;
      const long double rate = 2.0L * epoch.factor * std::exp(epoch.growth * (mid - start));
      const long double survival = std::exp(-(hazard + rate * dt / 2.0L));
      expected += survival * dt;
      hazard += rate * dt;
    }
    start = end;
  }
  return static_cast<double>(expected);
}

TEST(SizeHistoryEngineTest, TheFirstCoalescenceFollowsTheSizes) {
  // The split lies so far back that the ingroup's two lineages meet before
  // it in all but a negligible share of genealogies.
  const double split = 40.0;
  struct Case {
    const char* name;
    std::vector<SizeEpoch> ingroup;
    double analytic;  // the exact mean where one is known, else 0 (numerical)
  };
  // A step: a tenth of the size for 0.1 units, then the present size: mean
  // (1 - exp(-2 f1 t1)) / (2 f1) + exp(-2 f1 t1) / 2 with f1 = 10, t1 = 0.1.
  const double stepMean = (1.0 - std::exp(-2.0)) / 20.0 + std::exp(-2.0) / 2.0;
  const std::vector<Case> cases = {
      {"constant", {{split, 1.0, 0.0}}, 0.5},
      {"bottleneck", {{0.1, 10.0, 0.0}, {split, 1.0, 0.0}}, stepMean},
      {"growth back to 1/50 the size", {{0.2, 1.0, std::log(50.0) / 0.2}, {split, 50.0, 0.0}}, 0.0},
      {"decline back to 4 times the size", {{0.3, 1.0, -std::log(4.0) / 0.3}, {split, 0.25, 0.0}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeHistory history = ConstantSizeHistory(split);
    history.ingroup = c.ingroup;
    ASSERT_EQ(CheckSizeHistory(history), "");
    const double expected = c.analytic > 0.0 ? c.analytic : ExpectedFirstCoalescence(c.ingroup);
    const Mean mean = FirstCoalescence(history, 40000);
    EXPECT_NEAR(mean.mean, expected, 4.0 * mean.error) << "error " << mean.error;
  }
}

TEST(SizeHistoryEngineTest, HistoriesThatBreakTheInvariantsAreRefused) {
  SizeHistory history = ConstantSizeHistory(0.5);
  history.ingroup = {{0.6, 1.0, 0.0}};  // beyond the split
  SimulationSetup setup{4, 50, 3, 3, 0.0, NullModel::kCoalescent};
  setup.History = std::make_shared<const SizeHistory>(history);
  FastEngine engine;
  EXPECT_THROW(engine.Prepare(setup), std::invalid_argument);
  history = ConstantSizeHistory(0.5);
  history.ancestor = {{kInf, 1.0, 0.5}};  // grows for ever
  setup.History = std::make_shared<const SizeHistory>(history);
  EXPECT_THROW(engine.Prepare(setup), std::invalid_argument);
}

}  // namespace
}  // namespace halvorn
