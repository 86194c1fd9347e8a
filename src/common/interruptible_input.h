// A stream buffer over a file descriptor (the console's standard input)
// whose reads a stop request can cut short.
//
// Every refill waits in poll() on the descriptor and on the stop source's
// wake descriptor; once a stop is requested it reports the end of the input
// and Interrupted() turns true, so a console read blocked on the terminal
// ends at once and the console then sees the stop (common/console.h). A read
// error other than EINTR also ends the input. The buffer holds at most
// kBufferSize characters read ahead; with a terminal, read() returns one
// line at a time, so no answer is consumed before its question is asked.
#pragma once

#include <array>
#include <streambuf>

#include "common/stop_source.h"

namespace halvorn {

class InterruptibleInput : public std::streambuf {
 public:
  InterruptibleInput(int descriptor, const StopSource& stop) : descriptor_(descriptor), stop_(stop) {}

  bool Interrupted() const { return interrupted_; }

 protected:
  int_type underflow() override;

 private:
  static constexpr std::size_t kBufferSize = 4096;

  int descriptor_;
  const StopSource& stop_;
  bool interrupted_ = false;
  std::array<char, kBufferSize> buffer_{};
};

}  // namespace halvorn
