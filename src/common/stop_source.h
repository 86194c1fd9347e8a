// The stop request of one session: the number of the signal that asked
// Halvorn to stop (SIGINT, SIGTERM, SIGHUP), or 0 while none has.
//
// Whoever hears the signal (the signal watcher thread in the program, a test
// in-process) calls Request; the run loop polls Requested() between
// replicates and the console's reads check it after every read. Request also
// makes the wake descriptor readable for good (a byte is written to a pipe
// and never read back), so a read blocked in poll() on the terminal wakes up
// at once and every later poll returns at once too. The first request wins:
// later ones keep its signal number. Every member is safe to call from any
// thread; none allocates after construction.
#pragma once

#include <atomic>
#include <string_view>

#include "common/errors.h"

namespace halvorn {

class StopSource {
 public:
  StopSource();
  StopSource(const StopSource&) = delete;
  StopSource& operator=(const StopSource&) = delete;
  ~StopSource();

  // Records `signalNumber` (> 0) unless a stop was already requested, and wakes every waiting reader.
  void Request(int signalNumber);
  bool Requested() const { return signalNumber_.load(std::memory_order_relaxed) != 0; }
  // The signal of the first request, 0 when none was made.
  int SignalNumber() const { return signalNumber_.load(std::memory_order_relaxed); }
  // Readable once a stop was requested; -1 when the pipe could not be made
  // (a blocked read then wakes only when its own input does).
  int WakeDescriptor() const { return wakeRead_; }

 private:
  std::atomic<int> signalNumber_{0};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

// Throws InterruptStop when `stop` is given and a stop was requested.
inline void ThrowIfStopRequested(const StopSource* stop) {
  if (stop != nullptr && stop->Requested()) throw InterruptStop(stop->SignalNumber());
}

// The conventional short name of a stop signal ("SIGINT"), or "a signal".
const char* StopSignalName(int signalNumber);
// The stop signal of that short name ("SIGTERM": 15), or 0 for another name.
int StopSignalNumber(std::string_view name);

}  // namespace halvorn
