// The ways a Halvorn command ends, and the one table from each to its exit
// status and message.
//
// Every error that ends a command is one of four types, thrown where it is met
// and caught once at the entry point:
//   UsageError    the command line asks for something Halvorn cannot do, or an
//                 output path cannot be used: exit status 2, before any file
//                 is touched. Its message names the option, what it got and
//                 what it takes.
//   RefusedInput  an input (an alignment, a selection from it) refused before
//                 work starts: exit status 2, no file written.
//   FailureStop   a console or file operation that cannot go on: exit status
//                 217; the report then holds the sections finished before it.
//   InterruptStop a stop signal N (SIGINT, SIGTERM, SIGHUP): exit status 128+N.
// A command that ends without one of them ends with exit status 0.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr int kDoneExitStatus = 0;
inline constexpr int kUsageExitStatus = 2;
inline constexpr int kRefusedInputExitStatus = 2;
inline constexpr int kFailureExitStatus = 217;
// The exit status of a command ended by `signalNumber`, as a shell reports it.
inline int InterruptedExitStatus(int signalNumber) { return 128 + signalNumber; }

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// "--option got 'value'; it takes what": the message of a value out of range or malformed.
inline UsageError BadValue(const std::string& option, const std::string& got, const std::string& takes) {
  return UsageError(option + " got '" + got + "'; it takes " + takes);
}

class RefusedInput : public std::runtime_error {
 public:
  explicit RefusedInput(const std::string& what) : std::runtime_error(what) {}
};

class FailureStop : public std::runtime_error {
 public:
  explicit FailureStop(const std::string& what) : std::runtime_error(what) {}
};

// Thrown where a requested stop is noticed (a console read, the run loop):
// the session ends at once, like a failure stop but with its own report and
// exit status.
class InterruptStop : public std::runtime_error {
 public:
  explicit InterruptStop(int signalNumber) : std::runtime_error("interrupted"), signalNumber_(signalNumber) {}
  int SignalNumber() const { return signalNumber_; }

 private:
  int signalNumber_;
};

// How a command ended: its exit status and the message for standard error
// ("" when it is done, else whole lines).
struct CommandEnding {
  int status = kDoneExitStatus;
  std::string message;
};

// The ending of `command` ("halvorn run", "halvorn sites") for the error in
// flight, or for none (nullptr). An exception of any other type is rethrown.
CommandEnding EndingOf(const std::exception_ptr& error, std::string_view command);

}  // namespace halvorn
