// The failure stop: a console or file operation that cannot go on ends the
// program at once. The code that meets the failure throws FailureStop with a
// message naming it; the program's entry point catches it once, writes the
// report to the console, closes the output file with what it holds and
// returns exit status 217.
#pragma once

#include <stdexcept>
#include <string>

namespace halvorn {

inline constexpr int kFailureExitStatus = 217;

class FailureStop : public std::runtime_error {
 public:
  explicit FailureStop(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace halvorn
