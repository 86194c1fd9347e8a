// Halvorn's work run off the interpreter: the work goes to a thread of its
// own while the calling thread, without the GIL, wakes every 50 ms, takes
// the GIL briefly to let Python run its signal handlers (Ctrl-C) and to
// report progress, and gives it back. A Python exception raised there
// (KeyboardInterrupt, or one from the progress callback) requests a stop on
// the work's StopSource; the work, which polls it between replicates, ends
// soon after, and that exception is raised once the thread has been joined.
//
// WorkProgress holds where the work stands: written by the work's thread,
// read by the waiting one, both through atomics.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

#include "common/numeric_types.h"
#include "common/stop_source.h"

namespace halvorn::python {

struct WorkProgress {
  std::atomic<int> step{0};       // the recombination parameter under way, from 1; 0 before the first
  std::atomic<LongInt> done{0};   // replicates finished in it
  std::atomic<LongInt> total{0};  // replicates each parameter takes
};

// Calls `work` on a new thread and waits for it as above. Rethrows what
// `work` threw, unless a Python exception stopped it: then that exception.
// `progress`, unless None, is called as progress(step, done, total) from
// the calling thread whenever `state` changed, and once more at the end.
void CallInterruptibly(const std::function<void()>& work, StopSource& stop, const WorkProgress* state,
                       const pybind11::object& progress);

}  // namespace halvorn::python
