/*
 * Runs a work function on a second thread while the calling thread alternates between waiting for
 * it and brief turns with the GIL. The two share the locals of one call: `done` is guarded by the
 * mutex, and `failure` is read only after the join. Exceptions are held in `raised` and `failure`
 * until then, and the Python one wins.
 */
#include "python/interruptible_call.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace py = pybind11;

namespace halvorn::python {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Calls the progress callback when the work moved on since `last`; needs the GIL.
void ReportProgress(const WorkProgress* state, const py::object& progress, std::tuple<int, LongInt, LongInt>& last) {
  if (state == nullptr || progress.is_none()) return;
  const std::tuple<int, LongInt, LongInt> now{state->step.load(), state->done.load(), state->total.load()};
  if (now == last || std::get<0>(now) == 0) return;
  last = now;
  progress(std::get<0>(now), std::get<1>(now), std::get<2>(now));
}

}  // namespace

void CallInterruptibly(const std::function<void()>& work, StopSource& stop, const WorkProgress* state,
                       const py::object& progress) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  std::optional<py::error_already_set> raised;
  std::tuple<int, LongInt, LongInt> last{-1, -1, -1};
  {
    const py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        // An exception that left the thread's function would end the process, so it is carried to
        // the caller instead.
        failure = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
      }
      finished.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, kPollInterval, [&] { return done; })) {
      if (raised) continue;  // the stop is requested: wait for the work to end
      // The mutex is released before the GIL is taken, so a slow callback does not keep the worker
      // from setting `done`.
      lock.unlock();
      {
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
          // Takes over the pending Python error, which needs the GIL still held here.
          raised.emplace();
        } else {
          try {
            ReportProgress(state, progress, last);
          } catch (py::error_already_set& error) {
            raised.emplace(std::move(error));
          }
        }
      }
      if (raised) stop.Request(SIGINT);
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (raised) throw std::move(*raised);
  if (failure) std::rethrow_exception(failure);
  // Reports what changed after the last poll; `last` suppresses a repeat.
  ReportProgress(state, progress, last);
}

}  // namespace halvorn::python
