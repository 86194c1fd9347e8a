/*
 * Runs a command's body and turns the exceptions it handles into a message on the error stream and
 * an exit status. When the body returns normally, standard output is flushed and checked first,
 * and a stop request that came late is looked at afterwards. A nonzero status from the body passes
 * through both checks unchanged.
 */
#include "cli/command_guard.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "common/errors.h"

namespace halvorn {
namespace {

// Adding half a MiB before the shift rounds to the nearest: 1572864 bytes (1.5 MiB) gives 2 MiB,
// and anything below 524288 bytes shows as 0 MiB.
std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1U << 19)) >> 20) + " MiB"; }

// Writes a message to `err`, which may itself be failing.
void Say(std::ostream& err, const std::string& text) { err << text << '\n' << std::flush; }

}  // namespace

std::string OutOfMemoryMessage(const std::string& inputPath) {
  std::string text = "out of memory";
  rlimit limit{};
  // The limit is named only when one is set; an unlimited address space, or a failed query, gives
  // the general wording instead.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    text += " in the " + Megabytes(limit.rlim_cur) + " of address space this process may use (ulimit -v)";
  } else {
    text += " (the machine could not give more)";
  }
  struct stat info {};
  // The file size is an optional hint: an empty path or a failed stat just leaves it out.
  if (!inputPath.empty() && ::stat(inputPath.c_str(), &info) == 0) {
    text += " while working on " + inputPath + " (" + Megabytes(static_cast<std::uint64_t>(info.st_size)) + " on disk)";
  }
  return text +
         "; give Halvorn more memory, or a smaller input (fewer sequences with --ingroup, fewer columns "
         "with --region)";
}

int GuardCommand(const GuardedCommand& command, std::ostream& out, std::ostream& err, const StopSource* stop,
                 const std::function<int()>& body) {
  int status = 0;
  try {
    status = body();
  } catch (const InterruptStop& interrupt) {
    // What the command has already written is flushed ahead of the message, so partial output
    // comes before the reason when both streams share a terminal.
    out.flush();
    Say(err, "Halvorn stopped: interrupted (" + std::string(StopSignalName(interrupt.SignalNumber())) + ")");
    return InterruptedExitStatus(interrupt.SignalNumber());
  } catch (const FailureStop& failure) {
    out.flush();
    Say(err, "Halvorn stopped: " + std::string(failure.what()));
    return kFailureExitStatus;
  } catch (const std::bad_alloc&) {
    out.flush();
    Say(err, "Halvorn stopped: " + OutOfMemoryMessage(command.inputPath));
    return kFailureExitStatus;
  } catch (const std::system_error& failure) {
    out.flush();
    Say(err, "Halvorn stopped: the system refused a resource (" + std::string(failure.what()) +
                 "); try again with fewer --threads or more memory");
    return kFailureExitStatus;
  }
  // Cleared so that a nonzero value after the flush comes from the flush and not from earlier
  // work. If the stream had already failed before this point, the flush does nothing, errno stays
  // 0 and the message gives no system reason.
  errno = 0;
  out.flush();
  const int error = errno;
  if (!out && status == 0) {
    Say(err, command.name + ": cannot write to standard output" +
                 (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()) +
                 " (a full disk or a closed pipe); the output is incomplete");
    return kFailureExitStatus;
  }
  // Reached with status 0 only after the flush succeeded, which is what lets the message call the
  // output complete. The interactive program is left out because RunHalvorn turns stops into its
  // own report and status.
  if (!command.interactive && status == 0 && stop != nullptr && stop->Requested()) {
    Say(err, "Halvorn stopped: interrupted (" + std::string(StopSignalName(stop->SignalNumber())) +
                 ") as it finished; every output is complete");
    return InterruptedExitStatus(stop->SignalNumber());
  }
  return status;
}

}  // namespace halvorn
