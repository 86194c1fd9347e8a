// The watcher of the stop signals: SIGINT (Ctrl-C), SIGTERM (kill) and
// SIGHUP (the terminal closed).
//
// The constructor blocks the three signals in the calling thread, so it must
// run in main before any other thread starts: every thread started later
// inherits the blocked set, and no signal handler ever runs. One watcher
// thread waits for them with sigwait() and hands each to the stop source
// (common/stop_source.h), which the run loop and the console reads poll; the
// program then stops at the next replicate or read, writes its report and
// exits with status 128 + the signal's number. The destructor ends the
// watcher thread; the signals stay blocked until the process ends.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

#include "common/stop_source.h"

namespace halvorn {

class SignalWatcher {
 public:
  explicit SignalWatcher(StopSource& stop);
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher();

  // False when the signals could not be blocked or the thread not started;
  // the signals then keep their default action.
  bool Watching() const { return thread_.joinable(); }

 private:
  void Watch();

  StopSource& stop_;
  sigset_t signals_{};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace halvorn
