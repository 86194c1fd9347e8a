// One subcommand of the command line (`run`, `sites`, `scan`, `merge`): its
// name and summary, its options bound straight into its own option struct,
// and its execution. HalvornMain holds them in one table, in the order
// `halvorn --help` lists them, and sends the parsed one its CommandContext.
//
// Define is called once, before parsing; Execute at most once, after a
// successful parse. An Execute may throw any error of common/errors.h: the
// command line reports it under the subcommand's name with its exit status.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_guard.h"
#include "cli/host_environment.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace halvorn {

struct CommandContext {
  std::vector<std::string> commandLine;  // the program's path, then every argument
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  const HostEnvironment& host;
  GuardedCommand& guarded;  // the subcommand names its input file here, for the memory message
  // --seed and --threads given before the subcommand's name.
  std::optional<std::string> leadingSeed;
  std::optional<std::string> leadingThreads;
};

class Subcommand {
 public:
  Subcommand() = default;
  Subcommand(const Subcommand&) = delete;
  Subcommand& operator=(const Subcommand&) = delete;
  Subcommand(Subcommand&&) = delete;
  Subcommand& operator=(Subcommand&&) = delete;
  virtual ~Subcommand() = default;

  virtual const char* Name() const = 0;     // "run", as typed
  virtual const char* Summary() const = 0;  // one line for `halvorn --help`
  virtual void Define(CLI::App& app) = 0;
  virtual int Execute(CommandContext& context) = 0;
};

// Each lives in the file of its command.
std::unique_ptr<Subcommand> MakeRunSubcommand();
std::unique_ptr<Subcommand> MakeSitesSubcommand();
std::unique_ptr<Subcommand> MakeScanSubcommand();
std::unique_ptr<Subcommand> MakeMergeSubcommand();

}  // namespace halvorn
