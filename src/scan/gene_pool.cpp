/*
 * Workers claim positions from an atomic counter and queue their outcomes under one mutex; the
 * calling thread drains the queue and runs its callbacks with the mutex released, so slow filing
 * does not block workers. The loop ends when no worker runs and the queue is empty, or at a
 * failure, which drops outcomes still queued.
 */
#include "scan/gene_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace halvorn {

bool RunGenePool(const std::vector<std::size_t>& indices, int workers, const GenePoolWork& work, double tickSeconds) {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<GeneOutcome> finished;  // guarded by mutex
  std::exception_ptr failure;        // guarded by mutex
  std::size_t running = 0;           // workers not yet done, guarded by mutex
  std::size_t filedCount = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> cancel{false};

  const auto worker = [&] {
    try {
      while (!cancel.load()) {
        const std::size_t position = next.fetch_add(1);
        if (position >= indices.size() || (work.StopRequested && work.StopRequested())) break;
        std::optional<GeneOutcome> outcome = work.Run(indices[position], cancel);
        if (!outcome) break;
        const std::lock_guard lock(mutex);
        finished.push_back(std::move(*outcome));
        wake.notify_one();
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      cancel.store(true);
    }
    // Taken after the worker's last push, so running == 0 with an empty queue means nothing more
    // can arrive.
    const std::lock_guard lock(mutex);
    --running;
    wake.notify_one();
  };

  // At least one worker is asked for, but never more than there are genes; with no genes no thread
  // starts and the result is true.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), indices.size());
  std::vector<std::thread> threads;
  running = count;
  for (std::size_t t = 0; t < count; ++t) threads.emplace_back(worker);
  const auto tick = std::chrono::duration<double>(tickSeconds);
  try {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait_for(lock, tick, [&] { return !finished.empty() || running == 0; });
      while (!finished.empty() && !failure) {
        GeneOutcome outcome = std::move(finished.front());
        finished.pop_front();
        lock.unlock();
        work.Filed(std::move(outcome));
        ++filedCount;
        lock.lock();
      }
      if (running == 0 && finished.empty()) break;
      if (failure) break;
      lock.unlock();
      if (work.Tick) work.Tick();
      lock.lock();
    }
  } catch (...) {
    const std::lock_guard lock(mutex);
    if (!failure) failure = std::current_exception();
  }
  if (failure) cancel.store(true);
  // The threads use this function's locals, so they are joined before the exception leaves.
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
  return filedCount == indices.size();
}

}  // namespace halvorn
