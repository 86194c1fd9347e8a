/*
 * Keeps the number of the first stop signal, together with a pipe whose read end turns readable on
 * a stop, and translates between signal numbers and names.
 */
#include "common/stop_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace halvorn {

StopSource::StopSource() {
  int ends[2] = {-1, -1};
  // O_NONBLOCK keeps Request from waiting on a full pipe. If pipe2 fails, both ends stay -1 and
  // Request still records the number.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
  }
}

StopSource::~StopSource() {
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void StopSource::Request(int signalNumber) {
  int none = 0;
  // The exchange succeeds only while the number is 0: SIGINT followed by SIGTERM leaves SIGINT.
  signalNumber_.compare_exchange_strong(none, signalNumber, std::memory_order_relaxed);
  if (wakeWrite_ >= 0) {
    const char byte = 1;
    // A full pipe is already readable, so a failed write changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
  }
}

const char* StopSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

int StopSignalNumber(std::string_view name) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (name == StopSignalName(signal)) return signal;
  }
  return 0;
}

}  // namespace halvorn
