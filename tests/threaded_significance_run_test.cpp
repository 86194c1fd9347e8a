// The significance run on several threads: the same counts, histograms and
// observer calls as on one, in replicate order from the calling thread; the
// independent streams' rule and their independence from the thread count;
// and runs that end early (a stop, a throwing observer, a failing engine)
// with every worker joined.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/errors.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "run_case.h"
#include "significance/block_streams.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

using test_support::RunCase;

struct RunRecord {
  TailCounts counts;
  bool finished = false;
  std::unique_ptr<RunResults> results = std::make_unique<RunResults>();
  std::uint32_t nextRaw = 0;  // the caller's stream after the run
};

RunRecord RunCaseWith(const RunCase& c, const RunSettings& settings, RunObserver& observer, std::uint32_t seed = 5) {
  RunRecord record;
  auto engine = MakeFastSimulator();
  RandomStream random(seed);
  const SignificanceOutcome outcome =
      RunSignificance(c.params, c.observed, c.stats, *engine, random, *record.results, observer, settings);
  record.counts = outcome.counts;
  record.finished = outcome.finished;
  record.nextRaw = random.Raw();
  return record;
}

RunRecord RunCaseWith(const RunCase& c, const RunSettings& settings, std::uint32_t seed = 5) {
  RunObserver quiet;
  return RunCaseWith(c, settings, quiet, seed);
}

RunSettings Settings(int threads, StreamMode streams = StreamMode::kOneStream, std::uint32_t seed = 5) {
  RunSettings settings;
  settings.threads = threads;
  settings.streams = streams;
  settings.seed = seed;
  return settings;
}

void ExpectSameCounts(const RunRecord& a, const RunRecord& b, int numRecomb, const std::string& what) {
  for (int r = 1; r <= numRecomb; ++r) {
    const auto i = static_cast<std::size_t>(r);
    EXPECT_EQ(a.counts.MaxGTailCount[i], b.counts.MaxGTailCount[i]) << what << ", parameter " << r;
    EXPECT_EQ(a.counts.RunsTailCount[i], b.counts.RunsTailCount[i]) << what << ", parameter " << r;
    EXPECT_EQ(a.counts.KSTailCount[i], b.counts.KSTailCount[i]) << what << ", parameter " << r;
    EXPECT_EQ(a.counts.AvgGTailCount[i], b.counts.AvgGTailCount[i]) << what << ", parameter " << r;
    EXPECT_EQ(a.results->MaxGCountArray[i], b.results->MaxGCountArray[i]) << what << ", parameter " << r;
  }
}

bool SameHistograms(const RunRecord& a, const RunRecord& b, int numRecomb) {
  for (int r = 1; r <= numRecomb; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (a.results->MaxGCountArray[i] != b.results->MaxGCountArray[i]) return false;
  }
  return true;
}

// Every call with the thread it came from.
class RecordingObserver : public RunObserver {
 public:
  void ParameterStarted(int r) override { Record('S', r, 0); }
  void ReplicateDone(int r, LongInt k) override { Record('D', r, k); }
  void ParameterDone(int r) override { Record('E', r, 0); }

  std::vector<std::tuple<char, int, LongInt>> calls;
  bool otherThread = false;

 private:
  void Record(char what, int r, LongInt k) {
    calls.emplace_back(what, r, k);
    if (std::this_thread::get_id() != caller_) otherThread = true;
  }
  std::thread::id caller_ = std::this_thread::get_id();
};

TEST(ThreadedRunTest, OneStreamGivesTheSameRunOnAnyNumberOfThreads) {
  const RunCase c;
  const RunRecord one = RunCaseWith(c, Settings(1));
  EXPECT_TRUE(one.finished);
  for (int threads : {2, 3, 5, 64}) {
    const RunRecord many = RunCaseWith(c, Settings(threads));
    EXPECT_TRUE(many.finished);
    ExpectSameCounts(one, many, c.params.NumRecomb, std::to_string(threads) + " threads");
    // The stream ends where one thread leaves it: a second run continues it alike.
    EXPECT_EQ(one.nextRaw, many.nextRaw) << threads << " threads";
  }
  // The counts are not trivial.
  EXPECT_GT(one.counts.RunsTailCount[2], 0);
  EXPECT_LT(one.counts.RunsTailCount[2], c.params.NumReps);
}

TEST(ThreadedRunTest, ObserverHearsEveryCallInReplicateOrderOnTheCallingThread) {
  const RunCase c;
  RecordingObserver single;
  RunCaseWith(c, Settings(1), single);
  ASSERT_EQ(single.calls.size(), static_cast<std::size_t>(2 * (c.params.NumReps + 2)));
  for (StreamMode mode : {StreamMode::kOneStream, StreamMode::kIndependent}) {
    RecordingObserver reference;
    RunCaseWith(c, Settings(1, mode), reference);
    EXPECT_EQ(reference.calls, single.calls);
    RecordingObserver threaded;
    RunCaseWith(c, Settings(4, mode), threaded);
    EXPECT_EQ(threaded.calls, single.calls) << StreamModeName(mode);
    EXPECT_FALSE(threaded.otherThread) << StreamModeName(mode);
  }
}

TEST(ThreadedRunTest, IndependentStreamsDependOnTheSeedAloneNotOnTheThreads) {
  const RunCase c;
  const RunRecord one = RunCaseWith(c, Settings(1, StreamMode::kIndependent, 42));
  for (int threads : {2, 3, 7}) {
    const RunRecord many = RunCaseWith(c, Settings(threads, StreamMode::kIndependent, 42));
    EXPECT_TRUE(many.finished);
    ExpectSameCounts(one, many, c.params.NumRecomb, std::to_string(threads) + " threads");
  }
  // The seed of the settings decides, not the caller's stream, which it leaves alone.
  const RunRecord otherCallerStream = RunCaseWith(c, Settings(3, StreamMode::kIndependent, 42), 6);
  ExpectSameCounts(one, otherCallerStream, c.params.NumRecomb, "another caller stream");
  EXPECT_EQ(one.nextRaw, RandomStream(5).Raw());
  // Another seed, or the one stream, gives other replicates.
  EXPECT_FALSE(SameHistograms(one, RunCaseWith(c, Settings(3, StreamMode::kIndependent, 43)), c.params.NumRecomb));
  EXPECT_FALSE(SameHistograms(one, RunCaseWith(c, Settings(1, StreamMode::kOneStream, 42), 42), c.params.NumRecomb));
}

TEST(ThreadedRunTest, BlockShardsAddUpToTheWholeRunOnAnyNumberOfThreads) {
  // 230 replicates: 10 blocks per parameter, the last of 5 replicates.
  const RunCase c;
  const RunRecord whole = RunCaseWith(c, Settings(1, StreamMode::kIndependent, 42));
  for (const std::uint64_t n : std::array<std::uint64_t, 4>{1, 3, 7, 25}) {
    for (const int threads : {1, 3}) {
      RunRecord sum;
      for (std::uint64_t k = 1; k <= n; ++k) {
        RunSettings settings = Settings(threads, StreamMode::kIndependent, 42);
        settings.blockShard = {k, n};
        RecordingObserver observer;
        const RunRecord part = RunCaseWith(c, settings, observer);
        EXPECT_TRUE(part.finished);
        // The observer hears every replicate, those left to other shards too.
        EXPECT_EQ(observer.calls.size(), static_cast<std::size_t>(2 * (c.params.NumReps + 2)));
        for (int r = 1; r <= c.params.NumRecomb; ++r) {
          const auto i = static_cast<std::size_t>(r);
          sum.counts.MaxGTailCount[i] += part.counts.MaxGTailCount[i];
          sum.counts.RunsTailCount[i] += part.counts.RunsTailCount[i];
          sum.counts.KSTailCount[i] += part.counts.KSTailCount[i];
          sum.counts.AvgGTailCount[i] += part.counts.AvgGTailCount[i];
          for (std::size_t b = 0; b < sum.results->MaxGCountArray[i].size(); ++b) {
            sum.results->MaxGCountArray[i][b] += part.results->MaxGCountArray[i][b];
          }
        }
      }
      ExpectSameCounts(whole, sum, c.params.NumRecomb,
                       std::to_string(n) + " shards on " + std::to_string(threads) + " threads");
    }
  }
}

TEST(BlockStreamsTest, ShardsTakeEveryBlockOnce) {
  EXPECT_EQ((Shard{1, 3}.CountOf(20)), 7u);
  EXPECT_EQ((Shard{3, 3}.CountOf(20)), 6u);
  EXPECT_EQ((Shard{3, 5}.CountOf(2)), 0u);
  for (const std::uint64_t n : std::array<std::uint64_t, 3>{1, 4, 9}) {
    std::uint64_t taken = 0;
    for (std::uint64_t k = 1; k <= n; ++k) {
      std::uint64_t mine = 0;
      for (std::uint64_t g = 0; g < 20; ++g) mine += Shard{k, n}.Takes(g) ? 1 : 0;
      EXPECT_EQ((Shard{k, n}.CountOf(20)), mine) << k << "/" << n;
      taken += mine;
    }
    EXPECT_EQ(taken, 20u) << n;
  }
}

// The documented rule: MT19937 seeded by std::seed_seq{seed, r, block}.
TEST(BlockStreamsTest, EachBlockDrawsFromTheSeedSequenceOfSeedParameterAndBlock) {
  std::seed_seq words{7U, 2U, 3U};
  std::mt19937 expected(words);
  RandomStream stream = BlockStream(7, 2, 3);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(stream.Raw(), static_cast<std::uint32_t>(expected())) << "draw " << i;

  // Neighbouring blocks, parameters and seeds start other streams, and none is the plain stream of the seed.
  std::vector<std::uint32_t> starts;
  for (std::uint32_t seed : {0U, 1U, 2U}) {
    for (int r = 1; r <= 3; ++r) {
      for (LongInt block = 0; block < 4; ++block) {
        RandomStream s = BlockStream(seed, r, block);
        const std::uint32_t first = s.Raw();
        const std::uint32_t second = s.Raw();
        starts.push_back(first ^ (second * 0x9e3779b9U));
      }
    }
    starts.push_back(RandomStream(seed).Raw() ^ (RandomStream(seed).Raw() * 0x9e3779b9U));
  }
  std::vector<std::uint32_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(BlocksPerParameter(1), 1);
  EXPECT_EQ(BlocksPerParameter(kStreamBlockSize), 1);
  EXPECT_EQ(BlocksPerParameter(kStreamBlockSize + 1), 2);
}

// Asks to stop once `after` replicates of parameter `r` are done.
class StoppingObserver : public RunObserver {
 public:
  StoppingObserver(int r, LongInt after) : r_(r), after_(after) {}
  void ReplicateDone(int r, LongInt k) override {
    if (r == r_ && k == after_) stop_ = true;
    last_ = k;
  }
  bool StopRequested() override { return stop_; }
  LongInt last_ = 0;

 private:
  int r_;
  LongInt after_;
  bool stop_ = false;
};

TEST(ThreadedRunTest, AStopEndsTheRunWithTheCountsOfTheReplicatesDone) {
  const RunCase c;
  for (StreamMode mode : {StreamMode::kOneStream, StreamMode::kIndependent}) {
    StoppingObserver singleStop(2, 101);
    const RunRecord single = RunCaseWith(c, Settings(1, mode), singleStop);
    EXPECT_FALSE(single.finished);
    for (int threads : {2, 5}) {
      StoppingObserver stop(2, 101);
      const RunRecord threaded = RunCaseWith(c, Settings(threads, mode), stop);
      EXPECT_FALSE(threaded.finished);
      EXPECT_EQ(stop.last_, 101);
      ExpectSameCounts(single, threaded, 2, StreamModeName(mode) + ", " + std::to_string(threads) + " threads");
    }
  }
}

// An engine whose first replicate waits until Release (or a minute passes).
class HeldEngine : public ReplicateSimulator {
 public:
  HeldEngine() : inner_(MakeFastSimulator()) {}
  void Prepare(const SimulationSetup& setup) override { inner_->Prepare(setup); }
  void SimulateReplicate(double currentRecomb, RandomStream& random) override {
    if (!started_) {
      started_ = true;
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait_for(lock, std::chrono::minutes(1), [this] { return release_; });
    }
    inner_->SimulateReplicate(currentRecomb, random);
  }
  std::span<const std::uint8_t> SitePoly() const override { return inner_->SitePoly(); }
  std::span<const double> SitePosition() const override { return inner_->SitePosition(); }
  void Release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

 private:
  std::unique_ptr<ReplicateSimulator> inner_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

// Asks to stop when asked twice for the same replicate, which only the
// calling thread's wait for a replicate does, and then lets the engine go on.
class StopWhileWaitingObserver : public RunObserver {
 public:
  explicit StopWhileWaitingObserver(HeldEngine& engine) : engine_(engine) {}
  void ReplicateDone(int /*r*/, LongInt /*k*/) override { asked_ = 0; }
  bool StopRequested() override {
    if (++asked_ < 2) return false;
    heardWhileWaiting = true;
    engine_.Release();
    return true;
  }
  bool heardWhileWaiting = false;

 private:
  HeldEngine& engine_;
  int asked_ = 0;
};

// The calling thread waits for a replicate the held engine cannot finish:
// it must still ask the observer, and end the run when told to stop.
TEST(ThreadedRunTest, AStopIsHeardWhileTheCallingThreadWaitsForAReplicate) {
  const RunCase c;
  HeldEngine engine;
  StopWhileWaitingObserver observer(engine);
  RandomStream random(1);
  RunResults results;
  const SignificanceOutcome outcome = RunSignificance(c.params, c.observed, c.stats, engine, random, results, observer,
                                                      Settings(2, StreamMode::kIndependent));
  EXPECT_FALSE(outcome.finished);
  EXPECT_TRUE(observer.heardWhileWaiting);
}

// A console write that fails while the workers run: the failure stop leaves the run on the calling thread.
class FailingObserver : public RunObserver {
 public:
  void ReplicateDone(int r, LongInt k) override {
    if (r == 1 && k == 40) throw FailureStop("cannot write to the console");
  }
};

// An engine that fails at its n-th replicate (on whichever thread draws it).
class FailingEngine : public ReplicateSimulator {
 public:
  explicit FailingEngine(int failAt) : inner_(MakeFastSimulator()), failAt_(failAt) {}
  void Prepare(const SimulationSetup& setup) override { inner_->Prepare(setup); }
  void SimulateReplicate(double currentRecomb, RandomStream& random) override {
    if (++done_ == failAt_) throw std::runtime_error("engine failed");
    inner_->SimulateReplicate(currentRecomb, random);
  }
  bool Failed() const { return done_ >= failAt_; }
  std::span<const std::uint8_t> SitePoly() const override { return inner_->SitePoly(); }
  std::span<const double> SitePosition() const override { return inner_->SitePosition(); }

 private:
  std::unique_ptr<ReplicateSimulator> inner_;
  int failAt_;
  int done_ = 0;
};

TEST(ThreadedRunTest, AFailureOnEitherSideEndsTheRunWithTheWorkersJoined) {
  const RunCase c;
  for (StreamMode mode : {StreamMode::kOneStream, StreamMode::kIndependent}) {
    for (int threads : {1, 2, 5}) {
      const std::string what = StreamModeName(mode) + ", " + std::to_string(threads) + " threads";
      FailingObserver failing;
      EXPECT_THROW(RunCaseWith(c, Settings(threads, mode), failing), FailureStop) << what;

      FailingEngine engine(30);
      RandomStream random(1);
      RunResults results;
      RunObserver quiet;
      bool threw = false;
      try {
        RunSignificance(c.params, c.observed, c.stats, engine, random, results, quiet, Settings(threads, mode));
      } catch (const std::runtime_error&) {
        threw = true;
      }
      EXPECT_EQ(threw, engine.Failed()) << what;
      // With independent streams on several threads the caller's engine
      // serves one worker, which may find too few blocks left to reach its
      // failure; everywhere else it draws every replicate.
      if (mode == StreamMode::kOneStream || threads == 1) {
        EXPECT_TRUE(threw) << what;
      }
    }
  }
}

TEST(RunSettingsTest, ThreadCountsAndTheReportLine) {
  EXPECT_GE(DefaultThreadCount(), 1);
  EXPECT_EQ(ResolveThreadCount(0), DefaultThreadCount());
  EXPECT_EQ(ResolveThreadCount(3), 3);
  EXPECT_EQ(ResolveThreadCount(kMaxRunThreads), kMaxRunThreads);
  for (int bad : {-1, kMaxRunThreads + 1}) EXPECT_THROW(ResolveThreadCount(bad), std::invalid_argument) << bad;
  EXPECT_EQ(StreamModeName(StreamMode::kOneStream), "one");
  EXPECT_EQ(StreamModeName(StreamMode::kIndependent), "independent");
  EXPECT_EQ(IndependentStreamsReportLine(42),
            "Replicates drawn in independent streams: blocks of 25 replicates, each seeded from seed 42, the "
            "parameter and the block.\n");
}

}  // namespace
}  // namespace halvorn
