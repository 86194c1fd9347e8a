// The edge of every command: what no command may let escape is caught here
// and reported, each with its exit status.
//
// - Memory that runs out (std::bad_alloc): exit 217, the message naming the
//   memory this process may use and the size of the command's input file.
// - A failure stop (FailureStop, an AlignmentMemoryError included) not
//   caught by the command: exit 217 with its message.
// - A thread the system cannot start (std::system_error): exit 217.
// - A stop request (InterruptStop, or one heard only after the command
//   ended): exit 128 + the signal's number, with its message.
// - Standard output that could not be written (a full disk, a closed pipe):
//   exit 217, never a silent 0 (a command that failed already keeps its own
//   status and message).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "common/stop_source.h"

namespace halvorn {

struct GuardedCommand {
  std::string name;          // "halvorn run", as messages begin
  std::string inputPath;     // the file the command reads, for a memory message; may be empty
  bool interactive = false;  // the interactive program ends its own way after a stop
};

int GuardCommand(const GuardedCommand& command, std::ostream& out, std::ostream& err, const StopSource* stop,
                 const std::function<int()>& body);

// The message for memory that ran out while reading `inputPath`.
std::string OutOfMemoryMessage(const std::string& inputPath);

}  // namespace halvorn
