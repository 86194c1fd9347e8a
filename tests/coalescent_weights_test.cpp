// The coalescent null model's weights against a literal walk of each site's
// genealogy. The walk follows the fast engine's events (which the identity
// tests hold to the reference engine) site by site: every coalescence makes
// a node at each site both lineages carry, every recombination moves the
// sites above its breakpoint to the new lineage. At the end each site's tree
// is walked from its root, and every branch adds its length to the
// polymorphism weight when the leaves below it hold some but not all of the
// ingroup, to the fixed-difference weight when they hold all of the ingroup
// and none of the outgroup, or the whole outgroup sample alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "reference/reference_engine.h"
#include "sim/fast_engine.h"
#include "sim/genealogy_event.h"
#include "sim/size_history.h"

namespace halvorn {
namespace {

class SiteTrees {
 public:
  SiteTrees(int n, LongInt sites, int m = 1) : n_(n), m_(m), sites_(sites) {}

  void Observe(const GenealogyEvent& event) {
    switch (event.kind) {
      case GenealogyEvent::Kind::kPhaseStart:
        if (event.phase == GenealogyPhase::kIngroup) {
          nodes_.clear();
          carried_.clear();
          for (int leaf = 0; leaf < n_ + m_; ++leaf) nodes_.push_back(Node{0.0, -1, -1});
          for (int a = 1; a <= n_; ++a) carried_[a].assign(Width(), a - 1);
        } else if (event.phase == GenealogyPhase::kOutgroup) {
          for (int a = 1; a <= m_; ++a) carried_[-a].assign(Width(), n_ + a - 1);  // the outgroup's leaves
        }
        break;
      case GenealogyEvent::Kind::kCoalescence: {
        std::vector<int>& first = carried_.at(event.a1);
        const std::vector<int> second = carried_.at(event.a2);
        carried_.erase(event.a2);
        for (std::size_t s = 1; s < Width(); ++s) {
          if (first[s] >= 0 && second[s] >= 0) {
            nodes_.push_back(Node{event.t, first[s], second[s]});
            first[s] = static_cast<int>(nodes_.size()) - 1;
          } else if (second[s] >= 0) {
            first[s] = second[s];
          }
        }
        break;
      }
      case GenealogyEvent::Kind::kRecombination: {
        std::vector<int> moved(Width(), -1);
        std::vector<int>& source = carried_.at(event.a1);
        for (std::size_t s = static_cast<std::size_t>(event.b) + 1; s < Width(); ++s) {
          moved[s] = source[s];
          source[s] = -1;
        }
        carried_[event.a2] = std::move(moved);
        break;
      }
    }
  }

  // The two weights of site s, walked from the site's root.
  std::pair<long double, long double> Weights(LongInt s) const {
    int root = -1;
    for (const auto& [number, sitesOf] : carried_) {
      if (sitesOf[static_cast<std::size_t>(s)] < 0) continue;
      if (root >= 0) throw std::logic_error("site carried by two lineages at the end");
      root = sitesOf[static_cast<std::size_t>(s)];
    }
    if (root < 0) throw std::logic_error("site carried by no lineage at the end");
    long double poly = 0.0L;
    long double fixed = 0.0L;
    Walk(root, poly, fixed);
    return {poly, fixed};
  }

 private:
  struct Node {
    double time;
    int left;
    int right;
  };
  struct Below {
    int ingroup = 0;
    int outgroup = 0;
  };

  std::size_t Width() const { return static_cast<std::size_t>(sites_) + 1; }

  Below Walk(int node, long double& poly, long double& fixed) const {
    const Node& here = nodes_[static_cast<std::size_t>(node)];
    if (here.left < 0) return node >= n_ ? Below{0, 1} : Below{1, 0};
    Below below;
    for (const int child : {here.left, here.right}) {
      const Below b = Walk(child, poly, fixed);
      const long double length =
          static_cast<long double>(here.time) - static_cast<long double>(nodes_[static_cast<std::size_t>(child)].time);
      if (b.ingroup > 0 && b.ingroup < n_) poly += length;
      if ((b.ingroup == n_ && b.outgroup == 0) || (b.ingroup == 0 && b.outgroup == m_)) fixed += length;
      below.ingroup += b.ingroup;
      below.outgroup += b.outgroup;
    }
    return below;
  }

  int n_;
  int m_;
  LongInt sites_;
  std::vector<Node> nodes_;                           // leaves 0..n-1 the ingroup, n..n+m-1 the outgroup
  std::map<AlleleNumber, std::vector<int>> carried_;  // per lineage, site -> node (-1: none)
};

struct Configuration {
  SmallInt n;
  LongInt sites;
  double recomb;
  double divergence;
  SmallInt m = 1;  // outgroup sequences
};

TEST(CoalescentWeights, EverySiteMatchesAWalkOfItsGenealogy) {
  std::mt19937 g(20);
  const std::vector<SmallInt> samples{2, 3, 4, 6, 9};
  const std::vector<LongInt> lengths{2, 3, 17, 60, 240};
  const std::vector<double> recombs{0.0, 0.005, 0.5, 4.0, 25.0};
  const std::vector<double> divergences{-0.2, 0.0, 0.05, 0.4, 1.5};
  auto pick = [&g](const auto& values) {
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(g)];
  };
  const std::vector<SmallInt> outgroups{1, 1, 2, 3, 5};
  for (int trial = 0; trial < 400; ++trial) {
    // The first 300 trials with one outgroup sequence, the rest with a sample.
    const SmallInt m = trial < 300 ? SmallInt{1} : pick(outgroups);
    const Configuration c{pick(samples), pick(lengths), pick(recombs), pick(divergences), m};
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": n=" << c.n << " sites=" << c.sites << " R=" << c.recomb
                                      << " T=" << c.divergence << " m=" << c.m);
    FastEngine engine;
    SimulationSetup setup{c.n, c.sites, 5, 5, c.divergence, NullModel::kCoalescent};
    setup.NumOutgroup = c.m;
    engine.Prepare(setup);
    SiteTrees trees(c.n, c.sites, c.m);
    const bool verify = trial % 10 == 0 || c.m > 1;
    engine.SetEventObserver([&trees, verify](const FastEngine& e, const GenealogyEvent& event) {
      trees.Observe(event);
      if (verify) e.Verify();
    });
    RandomStream random(static_cast<std::uint32_t>(1000 + trial));
    engine.SimulateGenealogy(c.recomb, random);
    const auto poly = engine.SitePolyTime();
    const auto fixed = engine.SiteFixedTime();
    long double polyTotal = 0.0L;
    long double fixedTotal = 0.0L;
    for (LongInt s = 1; s <= c.sites; ++s) {
      const auto [wp, wf] = trees.Weights(s);
      // The engine sums the branches in another order, rounding each step.
      const long double tolerance = 1e-12L * (1.0L + wp + wf);
      ASSERT_NEAR(static_cast<double>(wp), poly[static_cast<std::size_t>(s)], static_cast<double>(tolerance))
          << "site " << s;
      ASSERT_NEAR(static_cast<double>(wf), fixed[static_cast<std::size_t>(s)], static_cast<double>(tolerance))
          << "site " << s;
      ASSERT_GT(wp, 0.0L) << "site " << s;
      if (c.m == 1) {
        ASSERT_GT(wf, 0.0L) << "site " << s;
      }
      polyTotal += wp;
      fixedTotal += wf;
    }
    // The running totals end at the sums of the weights.
    if (c.m > 1 && fixedTotal == 0.0L) continue;  // no fixed-difference branch anywhere: drawn again
    ASSERT_TRUE(engine.ComputeSiteWeights());
    const double tolerance = 1e-10 * static_cast<double>(1.0L + polyTotal + fixedTotal);
    EXPECT_NEAR(engine.SitePolyTime().back(), static_cast<double>(polyTotal), tolerance);
    EXPECT_NEAR(engine.SiteFixedTime().back(), static_cast<double>(fixedTotal), tolerance);
  }
}

TEST(CoalescentWeights, TheModelsDrawTheSameGenealogies) {
  // Only the weights differ: the events, and so the draws, are the same.
  for (const Configuration& c :
       {Configuration{5, 200, 6.0, 0.3}, Configuration{12, 2000, 20.0, 0.1}, Configuration{2, 50, 0.0, 1.0}}) {
    std::vector<GenealogyEvent> events[2];
    for (int model = 0; model < 2; ++model) {
      FastEngine engine;
      engine.Prepare(SimulationSetup{c.n, c.sites, 10, 10, c.divergence,
                                     model == 0 ? NullModel::kClassic : NullModel::kCoalescent});
      engine.SetEventObserver(
          [&events, model](const FastEngine&, const GenealogyEvent& event) { events[model].push_back(event); });
      RandomStream random(77U);
      for (int replicate = 0; replicate < 5; ++replicate) engine.SimulateGenealogy(c.recomb, random);
    }
    EXPECT_EQ(events[0], events[1]) << "n=" << c.n;
  }
}

TEST(CoalescentWeights, WithoutRecombinationEverySiteHasTheTreesLengths) {
  // n = 2, R = 0, T = 0 from the start: three lineages in one population.
  // Whatever the order, the polymorphism weight is the two ingroup leaves'
  // branches and the fixed-difference weight the rest of the tree.
  FastEngine engine;
  engine.Prepare(SimulationSetup{2, 10, 3, 3, 0.0, NullModel::kCoalescent});
  std::vector<double> times;
  std::vector<std::pair<AlleleNumber, AlleleNumber>> pairs;
  engine.SetEventObserver([&](const FastEngine&, const GenealogyEvent& event) {
    if (event.kind != GenealogyEvent::Kind::kCoalescence) return;
    times.push_back(event.t);
    pairs.emplace_back(event.a1, event.a2);
  });
  RandomStream random(3U);
  engine.SimulateGenealogy(0.0, random);
  ASSERT_EQ(times.size(), 2U);
  const bool ingroupFirst = pairs[0].first > 0 && pairs[0].second > 0;
  // Ingroup first at t1: P = 2 t1, F = (t2 - t1) + t2. Otherwise the
  // outgroup meets one ingroup sequence at t1: P = t1 + t2 (the other leaf
  // and the branch above the first meeting, which holds one of two ingroup
  // sequences, plus the first leaf up to t1), F = t1 (the outgroup's leaf).
  const double wp = ingroupFirst ? 2 * times[0] : times[0] + times[1] + (times[1] - times[0]);
  const double wf = ingroupFirst ? (times[1] - times[0]) + times[1] : times[0];
  for (std::size_t s = 1; s <= 10; ++s) {
    EXPECT_NEAR(engine.SitePolyTime()[s], wp, 1e-12);
    EXPECT_NEAR(engine.SiteFixedTime()[s], wf, 1e-12);
  }
}

TEST(CoalescentWeights, TheOutgroupSampleCoalescesWithinItsSpeciesAsTheCoalescentHasIt) {
  // m outgroup lineages without recombination: before the split k of them
  // coalesce at rate k (k - 1) on the simulation's clock, so the first
  // meeting of m comes after 1 / (m (m - 1)) on average, all of them meet
  // after sum over k = 2..m of 1 / (k (k - 1)) = 1 - 1 / m, and two meet
  // before a split at T with probability 1 - exp(-2 T).
  struct Case {
    SmallInt m;
    double divergence;
    double firstMean;    // the first meeting's mean time (all meet before the split)
    double allMean;      // the outgroup's common ancestor's mean time
    double firstSd;      // their standard deviations
    double allSd;        // (sums of 1 / (k (k - 1))^2 for the second)
    double shareBefore;  // the share of genealogies in which two meet before the split
  };
  const std::vector<Case> cases = {
      {5, 50.0, 1.0 / 20.0, 0.8, 1.0 / 20.0, std::sqrt(1.0 / 4 + 1.0 / 36 + 1.0 / 144 + 1.0 / 400), 1.0},
      {2, 0.5, 0.0, 0.0, 0.0, 0.0, 1.0 - std::exp(-1.0)},
  };
  constexpr int kGenealogies = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m=" << c.m << " T=" << c.divergence);
    FastEngine engine;
    SimulationSetup setup{3, 20, 5, 5, c.divergence, NullModel::kCoalescent};
    setup.NumOutgroup = c.m;
    engine.Prepare(setup);
    double first = -1.0;
    double last = -1.0;
    int meetings = 0;
    engine.SetEventObserver([&](const FastEngine&, const GenealogyEvent& event) {
      if (event.kind != GenealogyEvent::Kind::kCoalescence || event.phase != GenealogyPhase::kOutgroup) return;
      if (meetings++ == 0) first = event.t;
      last = event.t;
    });
    RandomStream random(2024U);
    long double firstSum = 0.0L;
    long double lastSum = 0.0L;
    int before = 0;
    int whole = 0;
    for (int g = 0; g < kGenealogies; ++g) {
      first = last = -1.0;
      meetings = 0;
      engine.SimulateGenealogy(0.0, random);
      before += meetings > 0 ? 1 : 0;
      if (meetings == c.m - 1) {
        ++whole;
        firstSum += first;
        lastSum += last;
      }
    }
    const double share = static_cast<double>(before) / kGenealogies;
    EXPECT_NEAR(share, c.shareBefore, 4.0 * std::sqrt(c.shareBefore * (1.0 - c.shareBefore) / kGenealogies) + 1e-12);
    if (c.allMean > 0.0) {
      ASSERT_EQ(whole, kGenealogies);
      EXPECT_NEAR(static_cast<double>(firstSum / kGenealogies), c.firstMean, 4.0 * c.firstSd / std::sqrt(kGenealogies));
      EXPECT_NEAR(static_cast<double>(lastSum / kGenealogies), c.allMean, 4.0 * c.allSd / std::sqrt(kGenealogies));
    }
  }
}

TEST(CoalescentWeights, OneOutgroupSequenceDrawsTheReplicatesItDrewBeforeSamplesWereTaken) {
  // FNV-1a digests of 200 replicates' sites (positions' bits and classes),
  // recorded with the engine as it was before the outgroup could be a
  // sample: with m = 1 every replicate is the same, bit for bit, with
  // recombination or without, under a history with growth too.
  struct Case {
    SmallInt n;
    LongInt sites;
    LongInt poly;
    LongInt fixed;
    double divergence;
    double recomb;
    bool history;
    std::uint64_t digest;
  };
  const std::vector<Case> cases = {
      {12, 2000, 40, 30, 0.3, 5.0, false, 0x1727a21ebd779223ULL},
      {5, 300, 10, 8, 1.0, 0.0, false, 0x00bd2c558bf5c293ULL},
      {8, 1000, 20, 25, 0.1, 40.0, false, 0x76a96622cb31e1b3ULL},
      {12, 2000, 40, 30, 0.3, 5.0, true, 0xc905e0606b7a5fe3ULL},
      {3, 50, 3, 2, 0.0, 0.005, false, 0xb014a4e20e737263ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " R=" << c.recomb << " history=" << c.history);
    SimulationSetup setup{c.n, c.sites, c.poly, c.fixed, c.divergence, NullModel::kCoalescent};
    setup.NumOutgroup = 1;
    if (c.history) {
      auto history = std::make_shared<SizeHistory>(ConstantSizeHistory(c.divergence));
      history->ingroup = {{0.05, 1.0, 0.0}, {c.divergence, 30.0, 0.0}};
      history->outgroup = {{0.1, 0.5, 2.0}, {c.divergence, 2.0, 0.0}};
      setup.History = history;
    }
    FastEngine engine;
    engine.Prepare(setup);
    RandomStream random(99U);
    std::uint64_t digest = 1469598103934665603ULL;
    for (int replicate = 0; replicate < 200; ++replicate) {
      engine.SimulateReplicate(c.recomb, random);
      const auto positions = engine.SitePosition();
      const auto poly = engine.SitePoly();
      for (std::size_t i = 1; i < positions.size(); ++i) {
        digest = (digest ^ std::bit_cast<std::uint64_t>(positions[i])) * 1099511628211ULL;
        digest = (digest ^ poly[i]) * 1099511628211ULL;
      }
    }
    EXPECT_EQ(digest, c.digest);
  }
}

TEST(CoalescentWeights, OnlyTheCoalescentModelTakesAnOutgroupSample) {
  FastEngine engine;
  SimulationSetup classic{6, 300, 10, 10, 0.2, NullModel::kClassic};
  classic.NumOutgroup = 3;
  EXPECT_THROW(engine.Prepare(classic), std::invalid_argument);
  SimulationSetup none{6, 300, 10, 10, 0.2, NullModel::kCoalescent};
  none.NumOutgroup = 0;
  EXPECT_THROW(engine.Prepare(none), std::invalid_argument);
}

TEST(CoalescentWeights, TheReferenceEngineRefusesTheCoalescentModel) {
  ReferenceEngine engine;
  EXPECT_THROW(engine.Prepare(SimulationSetup{4, 100, 3, 3, 0.5, NullModel::kCoalescent}), std::invalid_argument);
}

}  // namespace
}  // namespace halvorn
