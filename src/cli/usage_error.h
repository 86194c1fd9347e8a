// A usage error: the command line asks for something Halvorn cannot do.
// Its message names the option, what it got and what it takes; the command
// line reports it and ends with exit status 2 before any file is created.
#pragma once

#include <stdexcept>
#include <string>

namespace halvorn {

inline constexpr int kUsageExitStatus = 2;

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// "--option got 'value'; it takes what": the message of a value out of range or malformed.
inline UsageError BadValue(const std::string& option, const std::string& got, const std::string& takes) {
  return UsageError(option + " got '" + got + "'; it takes " + takes);
}

}  // namespace halvorn
