/*
 * Turns a caught error into an exit status and message by rethrowing it and letting its type pick
 * the catch clause. Usage errors and refused inputs share a status, but only the former add the
 * help hint.
 */
#include "common/errors.h"

#include "common/stop_source.h"

namespace halvorn {

CommandEnding EndingOf(const std::exception_ptr& error, std::string_view command) {
  if (!error) return {};
  // Copied because a string_view cannot be joined to strings with +.
  const std::string name(command);
  try {
    std::rethrow_exception(error);
  } catch (const UsageError& usage) {
    return {kUsageExitStatus, name + ": " + usage.what() + "\nRun '" + name + " --help' for every option.\n"};
  } catch (const RefusedInput& refusal) {
    return {kRefusedInputExitStatus, name + ": " + refusal.what() + "\n"};
  } catch (const FailureStop& stop) {
    return {kFailureExitStatus, std::string("Halvorn stopped: ") + stop.what() + "\n"};
  } catch (const InterruptStop& interrupt) {
    return {InterruptedExitStatus(interrupt.SignalNumber()),
            std::string("Halvorn stopped: interrupted (") + StopSignalName(interrupt.SignalNumber()) + ")\n"};
  }
}

}  // namespace halvorn
