/*
 * Refills a stream buffer from a descriptor while also waiting on the stop source, so a stop ends
 * a blocked read. The stream sees an ordinary end of input then; interrupted_ tells the two apart.
 */
#include "common/interruptible_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace halvorn {

InterruptibleInput::int_type InterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (true) {
    if (stop_.Requested()) {
      interrupted_ = true;
      return traits_type::eof();
    }
    std::array<pollfd, 2> waits{};
    waits[0] = {descriptor_, POLLIN, 0};
    waits[1] = {stop_.WakeDescriptor(), POLLIN, 0};
    // A descriptor of -1 is ignored by poll().
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return traits_type::eof();
    }
    if ((waits[1].revents & POLLIN) != 0) continue;  // the stop is seen at the top of the loop
    // Any event leads on to the read, not just POLLIN: a hang-up without data must reach it to end
    // the stream.
    if (waits[0].revents == 0) continue;
    const ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace halvorn
