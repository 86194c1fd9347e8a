#include "significance/threaded_significance_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/numeric_types.h"
#include "common/shard.h"
#include "significance/block_streams.h"
#include "significance/replicate_tally.h"
#include "significance/tail_counts.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {
namespace {

using Clock = std::chrono::steady_clock;

// How long the calling thread draws before it hands its tables on and
// files what is done: long enough that the hand-off costs little beside
// cheap replicates, short enough that the others never wait long for tables.
constexpr auto kDrawBatchTime = std::chrono::microseconds(500);
// How often the calling thread asks the observer whether to stop while it
// sleeps waiting for a replicate (a finished replicate wakes it at once).
constexpr auto kStopPoll = std::chrono::milliseconds(20);
// A worker wakes the waiting calling thread after any replicate that took
// at least this long, else only at the end of its block or claim: a wake-up
// per cheap replicate would cost more than the replicate.
constexpr auto kWakeAfter = std::chrono::microseconds(100);
// Below this share of a draw's time the drawer computes the statistics itself.
constexpr double kHandOffShare = 0.2;
// The most tables one worker claims for the statistics at a time.
constexpr std::int64_t kMaxStatisticsClaim = 16;
// Independent streams: the calling thread frees its ring slots for the
// workers at least this often.
constexpr std::int64_t kPublishEvery = 64;

// One replicate's statistics, with the run-wide index of the replicate they
// belong to (-1 before the first): the calling thread reads the outcome once
// the index is the one it waits for.
struct ResultSlot {
  ReplicateOutcome outcome;
  std::atomic<std::int64_t> replicate{-1};
};

// A run's replicates are numbered 0..NumRecomb * NumReps - 1 across the
// parameters: replicate g is replicate g % NumReps + 1 of parameter
// g / NumReps + 1.
class ThreadedRun {
 public:
  ThreadedRun(const RunParameters& params, const SimulationSetup& setup, const ObservedStatistics& stats,
              const HeterogeneityStatistics& calculator, ReplicateSimulator& engine, RandomStream& random,
              RunResults& results, RunObserver& observer, const RunSettings& settings, int workers)
      : params_(params),
        setup_(setup),
        stats_(stats),
        calculator_(calculator),
        engine_(engine),
        random_(random),
        results_(results),
        observer_(observer),
        settings_(settings),
        workers_(workers),
        independent_(settings.streams == StreamMode::kIndependent),
        sequential_(settings.exceedances > 0),
        total_(static_cast<std::int64_t>(params.NumRecomb) * params.NumReps),
        blocksPerParameter_(BlocksPerParameter(params.NumReps)),
        totalBlocks_(static_cast<std::int64_t>(params.NumRecomb) * blocksPerParameter_),
        width_(static_cast<std::size_t>(setup.NumPoly + setup.NumFixed) + 1),
        ringSize_(independent_ ? 4 * static_cast<std::int64_t>(workers) * kStreamBlockSize
                               : 192 + 32 * static_cast<std::int64_t>(workers)),
        slots_(std::make_unique<ResultSlot[]>(static_cast<std::size_t>(ringSize_))),
        busyFrom_(static_cast<std::size_t>(workers), -1) {
    if (independent_) {
      ownEngines_.resize(static_cast<std::size_t>(workers));
      for (int id = 1; id < workers; ++id) ownEngines_[static_cast<std::size_t>(id)] = settings.engine();
    } else {
      tables_.assign(static_cast<std::size_t>(ringSize_) * width_, 0);
    }
  }

  ThreadedRun(const ThreadedRun&) = delete;
  ThreadedRun& operator=(const ThreadedRun&) = delete;

  ~ThreadedRun() { StopWorkers(); }

  SignificanceOutcome Run() {
    SignificanceOutcome outcome;
    ReplicateTally tally(params_, stats_, results_, observer_, outcome, settings_.exceedances);
    // With one stream the calling thread is the first worker.
    const int threadsToStart = independent_ ? workers_ : workers_ - 1;
    threads_.reserve(static_cast<std::size_t>(threadsToStart));
    outcome.threadsAsked = workers_;
    // The workers take work as they come free, so any that start finish the
    // run; only none at all is a failure. With one stream the calling
    // thread counts among the threads started.
    for (int id = 0; id < threadsToStart; ++id) {
      try {
        if (settings_.startThread) {
          threads_.push_back(settings_.startThread([this, id] { Work(id); }));
        } else {
          threads_.emplace_back(&ThreadedRun::Work, this, id);
        }
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;
      }
    }
    outcome.threadsStarted = static_cast<int>(threads_.size()) + (independent_ ? 0 : 1);

    for (std::int64_t g = 0; g < total_; ++g) {
      const int r = ParameterOf(g);
      const auto k = static_cast<LongInt>(g % params_.NumReps + 1);
      if (!tally.BeforeReplicate(r, k)) return outcome;
      if (independent_ && !Taken(BlockOfReplicate(g))) {
        tally.SkipReplicate(r, k);
      } else {
        if (!WaitFor(g)) return outcome;
        if (tally.AfterReplicate(r, k, Slot(g).outcome)) {
          // Every test of parameter r has stopped: on to the next parameter.
          const std::int64_t next = static_cast<std::int64_t>(r) * params_.NumReps;
          SkipTo(next);
          g = next - 1;
          continue;
        }
      }
      if (independent_ && (g + 1) % kPublishEvery == 0) Publish(g + 1);
    }
    RethrowWorkerFailure();
    outcome.finished = true;
    return outcome;
  }

 private:
  int ParameterOf(std::int64_t g) const { return static_cast<int>(g / params_.NumReps) + 1; }
  double RecombOf(int r) const { return params_.RecombArray[static_cast<std::size_t>(r)]; }
  ResultSlot& Slot(std::int64_t g) { return slots_[static_cast<std::size_t>(g % ringSize_)]; }
  std::uint8_t* Table(std::int64_t g) { return tables_.data() + static_cast<std::size_t>(g % ringSize_) * width_; }

  // Whether this run does a run-wide block (every block unless it is a shard).
  bool Taken(std::int64_t block) const { return settings_.blockShard.Takes(static_cast<std::uint64_t>(block)); }
  std::int64_t BlockOfReplicate(std::int64_t g) const {
    return g / params_.NumReps * blocksPerParameter_ + g % params_.NumReps / kStreamBlockSize;
  }

  // The first run-wide replicate of a block, and the end (exclusive) of its replicates.
  std::int64_t BlockFirst(std::int64_t block) const {
    const std::int64_t r = block / blocksPerParameter_;
    return r * params_.NumReps + (block % blocksPerParameter_) * kStreamBlockSize;
  }
  std::int64_t BlockEnd(std::int64_t block) const {
    const std::int64_t parameterEnd = (block / blocksPerParameter_ + 1) * params_.NumReps;
    return std::min(BlockFirst(block) + kStreamBlockSize, parameterEnd);
  }

  // Sequential stopping, on the calling thread once a parameter is decided
  // before its last replicate: the replicates from the current one up to
  // `next` (the next parameter's first) are not wanted. No more of them are
  // drawn, measured or run (what is under way ends at its next replicate
  // and is discarded), and this returns once no worker is still busy with
  // them, so their slots and tables are free for the replicates from `next`.
  void SkipTo(std::int64_t next) {
    std::unique_lock<std::mutex> lock(mutex_);
    skipBelow_.store(next, std::memory_order_relaxed);
    if (independent_) {
      nextBlock_ = std::max(nextBlock_, next / params_.NumReps * blocksPerParameter_);
    } else {
      drawn_ = std::max(drawn_, next);
      claimed_ = std::max(claimed_, next);
    }
    workerIdle_.wait(lock, [&] {
      return error_ || std::all_of(busyFrom_.begin(), busyFrom_.end(),
                                   [next](std::int64_t first) { return first < 0 || first >= next; });
    });
  }

  // Whether replicate g is still wanted (sequential stopping discards those of a decided parameter).
  bool Wanted(std::int64_t g) const { return g >= skipBelow_.load(std::memory_order_relaxed); }

  // A worker's claim or block from `first` is under way (-1: it has none); lock held.
  void SetBusy(int id, std::int64_t first) {
    busyFrom_[static_cast<std::size_t>(id)] = first;
    if (first < 0) workerIdle_.notify_all();
  }

  // Independent streams: frees the slots of the replicates below `delivered` for the workers.
  void Publish(std::int64_t delivered) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delivered_ = delivered;
    }
    workAvailable_.notify_all();
  }

  // Returns once replicate g's statistics are in its slot; false when the
  // observer asks to stop meanwhile. Rethrows a worker's exception. With one
  // stream the calling thread works meanwhile: it draws the next tables
  // while the ring has room, else measures a drawn table; it sleeps only
  // while another worker measures replicate g. A worker storing g wakes it
  // (Deliver); while it sleeps it asks the observer every kStopPoll.
  bool WaitFor(std::int64_t g) {
    ResultSlot& slot = Slot(g);
    if (slot.replicate.load(std::memory_order_acquire) == g) return true;
    if (independent_) Publish(g);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (error_) {
        const std::exception_ptr failure = error_;
        lock.unlock();
        std::rethrow_exception(failure);
      }
      if (slot.replicate.load(std::memory_order_acquire) == g) return true;
      if (!independent_ && WorkOnTheStream(lock, g)) continue;
      // Seen by a worker after it stores g, or g is seen here (both sequentially consistent).
      awaited_.store(g);
      const bool ready = slot.replicate.load() == g;
      if (!ready && resultReady_.wait_for(lock, kStopPoll) == std::cv_status::timeout &&
          slot.replicate.load(std::memory_order_acquire) != g) {
        awaited_.store(-1);
        lock.unlock();
        if (observer_.StopRequested()) return false;
        lock.lock();
      }
      awaited_.store(-1);
    }
  }

  // One stream, on the calling thread (lock held), while every replicate
  // below g is filed: draws the next tables into the ring while it has room,
  // else claims a drawn table and measures it. False when neither is left.
  bool WorkOnTheStream(std::unique_lock<std::mutex>& lock, std::int64_t g) {
    const std::int64_t limit = std::min(total_, g + ringSize_);
    if (drawn_ < limit) {
      // While the statistics cost less than kHandOffShare of a draw, handing
      // them to another thread cannot gain more than that share and its
      // wake-ups cost about as much: the drawer then computes them itself
      // and the other workers sleep.
      const bool measureToo = claimed_ == drawn_ && (threads_.empty() || StatisticsTooCheapToHandOff());
      const std::int64_t first = drawn_;
      lock.unlock();
      const DrawBatch batch = DrawTables(first, limit, measureToo);
      lock.lock();
      drawn_ = batch.end;
      if (batch.end > first) {
        const auto count = static_cast<double>(batch.end - first);
        Average(drawSecondsPerReplicate_, batch.drawSeconds / count);
        if (measureToo) Average(statisticsSecondsPerReplicate_, batch.statisticsSeconds / count);
      }
      if (measureToo) {
        claimed_ = batch.end;
      } else {
        workAvailable_.notify_all();
      }
      return true;
    }
    if (claimed_ < drawn_) {
      // The workers started are 0..workers_ - 2: the calling thread is the last.
      MeasureClaim(lock, 1, workers_ - 1);
      return true;
    }
    return false;
  }

  void RethrowWorkerFailure() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!error_) return;
    const std::exception_ptr failure = error_;
    lock.unlock();
    std::rethrow_exception(failure);
  }

  void StopWorkers() noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true, std::memory_order_relaxed);
    }
    workAvailable_.notify_all();
    for (std::thread& worker : threads_) {
      if (worker.joinable()) worker.join();
    }
  }

  void Fail(std::exception_ptr failure) noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::move(failure);
      stop_.store(true, std::memory_order_relaxed);
    }
    workAvailable_.notify_all();
    resultReady_.notify_all();
    workerIdle_.notify_all();
  }

  bool Stopping() const { return stop_.load(std::memory_order_relaxed); }

  void Work(int id) {
    try {
      if (independent_) {
        ReplicateSimulator& engine = id == 0 ? engine_ : *ownEngines_[static_cast<std::size_t>(id)];
        if (id != 0) engine.Prepare(setup_);
        TakeBlocks(engine, id);
      } else {
        MeasureDrawnTables(id);
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // One stream, on the other workers: measure the tables the calling thread
  // draws, in claims sized to the work left; sleep while there are none.
  void MeasureDrawnTables(int id) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!Stopping()) {
      if (claimed_ < drawn_) {
        const std::int64_t share = 2 * static_cast<std::int64_t>(workers_);
        MeasureClaim(lock, std::clamp<std::int64_t>((drawn_ - claimed_ + share - 1) / share, 1, kMaxStatisticsClaim),
                     id);
        continue;
      }
      workAvailable_.wait(lock);
    }
  }

  // Claims the next `count` drawn tables (lock held, at least one unclaimed)
  // and measures them with the lock released; `id` is the worker's.
  void MeasureClaim(std::unique_lock<std::mutex>& lock, std::int64_t count, int id) {
    const std::int64_t first = claimed_;
    const std::int64_t end = std::min(drawn_, first + count);
    claimed_ = end;
    SetBusy(id, first);
    lock.unlock();
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    std::int64_t g = first;
    for (; g < end && !Stopping(); ++g) {
      // A claim may reach past a decided parameter into the next: only the decided one's are discarded.
      if (!Wanted(g)) continue;
      const ReplicateOutcome outcome = MeasureReplicate(calculator_, std::span<const std::uint8_t>(Table(g), width_));
      const Clock::time_point now = Clock::now();
      Deliver(g, outcome, first, g + 1 == end || now - last >= kWakeAfter);
      last = now;
    }
    const double seconds = std::chrono::duration<double>(last - start).count();
    lock.lock();
    SetBusy(id, -1);
    if (g > first) Average(statisticsSecondsPerReplicate_, seconds / static_cast<double>(g - first));
  }

  // Stores replicate g's statistics in its slot. When the calling thread
  // waits for a replicate from `first` to g (the start of this worker's
  // block or claim), `wake` wakes it; the last replicate of a block or
  // claim always wakes it.
  void Deliver(std::int64_t g, const ReplicateOutcome& outcome, std::int64_t first, bool wake) {
    ResultSlot& slot = Slot(g);
    slot.outcome = outcome;
    slot.replicate.store(g);
    if (!wake) return;
    const std::int64_t awaited = awaited_.load();
    if (awaited < first || awaited > g) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    resultReady_.notify_one();
  }

  // A moving average that follows a change of parameter within a few batches.
  static void Average(double& average, double sample) {
    average = average == 0.0 ? sample : 0.75 * average + 0.25 * sample;
  }

  bool StatisticsTooCheapToHandOff() const {
    return drawSecondsPerReplicate_ > 0.0 && statisticsSecondsPerReplicate_ > 0.0 &&
           statisticsSecondsPerReplicate_ < kHandOffShare * drawSecondsPerReplicate_;
  }

  struct DrawBatch {
    std::int64_t end = 0;
    double drawSeconds = 0.0;
    double statisticsSeconds = 0.0;
  };

  // On the calling thread: draws replicates first.. (before limit) from the
  // one stream for about kDrawBatchTime, into their tables, or measured at
  // once when `measureToo`; returns the end of what it drew and the time
  // each part took.
  DrawBatch DrawTables(std::int64_t first, std::int64_t limit, bool measureToo) {
    const Clock::time_point start = Clock::now();
    Clock::duration statistics{};
    std::int64_t g = first;
    while (g < limit && !Stopping()) {
      // Sequential stopping: each parameter from its own stream, from its first replicate.
      if (sequential_ && g % params_.NumReps == 0) drawStream_ = ParameterStream(settings_.seed, ParameterOf(g));
      engine_.SimulateReplicate(RecombOf(ParameterOf(g)), sequential_ ? drawStream_ : random_);
      if (measureToo) {
        const Clock::time_point drawn = Clock::now();
        ResultSlot& slot = Slot(g);
        slot.outcome = MeasureReplicate(calculator_, engine_.SitePoly());
        slot.replicate.store(g, std::memory_order_release);
        statistics += Clock::now() - drawn;
      } else {
        const std::span<const std::uint8_t> poly = engine_.SitePoly();
        std::copy(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(width_), Table(g));
      }
      ++g;
      if (Clock::now() - start >= kDrawBatchTime) break;
    }
    DrawBatch batch;
    batch.end = g;
    batch.statisticsSeconds = std::chrono::duration<double>(statistics).count();
    batch.drawSeconds = std::chrono::duration<double>(Clock::now() - start).count() - batch.statisticsSeconds;
    return batch;
  }

  // Independent streams: take the next block whose replicates fit the ring.
  void TakeBlocks(ReplicateSimulator& engine, int id) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!Stopping()) {
      while (nextBlock_ < totalBlocks_ && !Taken(nextBlock_)) ++nextBlock_;
      if (nextBlock_ < totalBlocks_ && BlockEnd(nextBlock_) <= delivered_ + ringSize_) {
        const std::int64_t block = nextBlock_++;
        SetBusy(id, BlockFirst(block));
        lock.unlock();
        RunBlock(block, engine);
        lock.lock();
        SetBusy(id, -1);
        continue;
      }
      workAvailable_.wait(lock);
    }
  }

  void RunBlock(std::int64_t block, ReplicateSimulator& engine) {
    const int r = static_cast<int>(block / blocksPerParameter_) + 1;
    RandomStream stream = BlockStream(settings_.seed, r, static_cast<LongInt>(block % blocksPerParameter_));
    const double recomb = RecombOf(r);
    const std::int64_t first = BlockFirst(block);
    const std::int64_t end = BlockEnd(block);
    Clock::time_point last = Clock::now();
    for (std::int64_t g = first; g < end && !Stopping() && Wanted(g); ++g) {
      engine.SimulateReplicate(recomb, stream);
      const ReplicateOutcome outcome = MeasureReplicate(calculator_, engine.SitePoly());
      const Clock::time_point now = Clock::now();
      Deliver(g, outcome, first, g + 1 == end || now - last >= kWakeAfter);
      last = now;
    }
  }

  const RunParameters& params_;
  const SimulationSetup setup_;
  const ObservedStatistics& stats_;
  const HeterogeneityStatistics& calculator_;  // shared by every worker: Compute only reads it
  ReplicateSimulator& engine_;
  RandomStream& random_;
  RunResults& results_;
  RunObserver& observer_;
  const RunSettings settings_;
  const int workers_;
  const bool independent_;
  const bool sequential_;  // tests stop at settings_.Exceedances
  const std::int64_t total_;
  const std::int64_t blocksPerParameter_;
  const std::int64_t totalBlocks_;
  const std::size_t width_;      // entries of a replicate table, index 0 unused
  const std::int64_t ringSize_;  // result slots (and, one stream, tables)
  std::unique_ptr<ResultSlot[]> slots_;
  std::vector<std::uint8_t> tables_;                             // one stream: ringSize_ tables of width_
  std::vector<std::unique_ptr<ReplicateSimulator>> ownEngines_;  // independent: workers 1.. own these
  RandomStream drawStream_{0U};  // one stream, sequential: the parameter's stream (calling thread only)

  std::mutex mutex_;
  std::condition_variable workAvailable_;   // workers wait here
  std::condition_variable resultReady_;     // the calling thread waits here; Deliver and a failure wake it
  std::condition_variable workerIdle_;      // SkipTo waits here for the workers busy with discarded replicates
  std::atomic<std::int64_t> skipBelow_{0};  // sequential: replicates below it are not wanted (written under mutex_)
  std::vector<std::int64_t> busyFrom_;      // per worker: the first replicate of its claim or block, -1 when idle
  std::atomic<bool> stop_{false};           // written under mutex_
  std::atomic<std::int64_t> awaited_{-1};   // the replicate the calling thread sleeps for, -1 when awake
  std::exception_ptr error_;                // the first worker failure, under mutex_
  std::int64_t delivered_ = 0;              // independent: replicates below it have left their slots
  std::int64_t drawn_ = 0;                  // one stream: tables below it are drawn (by the calling thread)
  std::int64_t claimed_ = 0;                // one stream: tables below it are claimed for statistics
  double drawSecondsPerReplicate_ = 0.0;    // one stream: moving averages, 0 before the first
  double statisticsSecondsPerReplicate_ = 0.0;
  std::int64_t nextBlock_ = 0;  // independent: the next block to hand out
  std::vector<std::thread> threads_;
};

}  // namespace

SignificanceOutcome RunSignificanceOnWorkers(const RunParameters& params, const SimulationSetup& setup,
                                             const ObservedStatistics& stats, const HeterogeneityStatistics& calculator,
                                             ReplicateSimulator& engine, RandomStream& random, RunResults& results,
                                             RunObserver& observer, const RunSettings& settings, int workers) {
  ThreadedRun run(params, setup, stats, calculator, engine, random, results, observer, settings, workers);
  return run.Run();
}

}  // namespace halvorn
