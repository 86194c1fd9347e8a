/*
 * Runs one scan in memory and hands back its table: the arguments are wrapped with a table path in
 * a short-lived folder, HalvornMain runs against string streams and this process's clocks, and the
 * exit status decides between the table's text and an exception.
 */
#include "python/scan_adapter.h"

#include <chrono>
#include <ctime>
#include <random>
#include <sstream>

#include "cli/halvorn_main.h"
#include "cli/host_environment.h"
#include "common/errors.h"
#include "python/temp_folder.h"

namespace halvorn::python {
namespace {

// The command's message without the line that points to --help.
std::string MessageOf(const std::string& err) {
  std::string message = err;
  // The match starts at the line break, so "bad option\nRun 'halvorn scan --help'" is cut to "bad
  // option".
  const std::size_t help = message.find("\nRun 'halvorn");
  if (help != std::string::npos) message.erase(help);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

}  // namespace

std::string RunScanCommand(const std::vector<std::string>& args, StopSource& stop) {
  // Declared first so that it outlives the run; the table is copied into the returned string
  // before the folder is removed.
  const TempFolder folder;
  std::vector<std::string> command = {"scan"};
  command.insert(command.end(), args.begin(), args.end());
  command.insert(command.end(), {"--table", folder.Path("scan.tsv"), "--quiet"});

  HostEnvironment host;
  host.programPath = "halvorn";
  host.clockSeconds = static_cast<std::int64_t>(std::time(nullptr));
  host.entropySeed = [] { return static_cast<std::uint32_t>(std::random_device{}()); };
  host.steadySeconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  host.stop = &stop;
  std::istringstream in;
  std::ostringstream out, err;
  const int status = HalvornMain(command, in, out, err, host);
  if (status == kDoneExitStatus) return ReadWholeFile(folder.Path("scan.tsv"));
  if (status == kUsageExitStatus) throw UsageError(MessageOf(err.str()));
  if (status > 128) throw InterruptStop(status - 128);
  throw FailureStop(MessageOf(err.str()));
}

}  // namespace halvorn::python
