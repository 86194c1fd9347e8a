/*
 * Turns the argument list into one exit status. RunCommandLine, called inside GuardCommand, takes
 * one of three paths: straight to RunHalvorn without arguments, to the subcommand the parser
 * matched, or to RunHalvorn with a checked seed and thread count when only options were given.
 * Parsing fills fields that the subcommand objects and two local optionals own, so these must stay
 * alive until Execute has returned.
 */
#include "cli/halvorn_main.h"

#include <CLI/CLI.hpp>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/halvorn_program.h"
#include "cli/command_guard.h"
#include "cli/did_you_mean.h"
#include "cli/option_help.h"
#include "cli/run_options.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/version.h"
#include "significance/run_settings.h"

namespace halvorn {
namespace {

// The interactive program's options: warnings go to standard error, and the host's stop source stops it.
SessionOptions InteractiveOptions(const HostEnvironment& host, std::ostream& err) {
  SessionOptions session;
  session.consoleIsTerminal = host.stdoutIsTerminal;
  session.stop = host.stop;
  session.warnings = &err;
  return session;
}

std::string Footer() {
  return "With no arguments, Halvorn asks its questions one by one (the interactive program).\n"
         "Exit status: 0 on success, 2 for a usage error, 217 when Halvorn stops on a failure,\n"
         "128 + N when signal N (SIGINT, SIGTERM, SIGHUP) stops it.\n"
         "See man halvorn and README.md.";
}

int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                   const HostEnvironment& host, GuardedCommand& guarded) {
  if (args.empty()) {
    // This path skips the parser altogether. The cast keeps the low 32 bits of the clock:
    // 4294967301 seconds would seed with 5.
    return RunHalvorn(in, out, host.programPath, static_cast<std::uint32_t>(host.clockSeconds),
                      InteractiveOptions(host, err));
  }

  CLI::App app(
      "Halvorn tests whether the polymorphisms and fixed differences of one gene are spread along it more "
      "unevenly than chance allows.",
      "halvorn");
  app.set_version_flag("--version", std::string("halvorn ") + HalvornVersion());
  app.footer(Footer());
  // Kept as optional text, so an unset one means the option was not given before the subcommand;
  // CommandContext carries both on for a subcommand to fall back to.
  std::optional<std::string> leadingSeed;
  AddText(app, leadingSeed, "--seed", "S", std::string(kSeedHelp) + " (the interactive program)");
  std::optional<std::string> leadingThreads;
  AddText(app, leadingThreads, "--threads", "N",
          "Threads the interactive program runs on, 1 to " + std::to_string(kMaxRunThreads) +
              " (default: every processor this process may use); never changes a result");

  // Every subcommand, in the order --help lists them.
  const std::array<std::unique_ptr<Subcommand>, 4> subcommands = {MakeRunSubcommand(), MakeSitesSubcommand(),
                                                                  MakeScanSubcommand(), MakeMergeSubcommand()};
  std::array<CLI::App*, subcommands.size()> parsers{};
  for (std::size_t i = 0; i < subcommands.size(); ++i) {
    parsers[i] = app.add_subcommand(subcommands[i]->Name(), subcommands[i]->Summary());
    subcommands[i]->Define(*parsers[i]);
  }
  const auto nameOf = [&](std::size_t i) { return std::string("halvorn ") + subcommands[i]->Name(); };

  // CLI11's vector overload takes the arguments last first and consumes them, so it gets a
  // reversed copy: run --seed 5 goes in as 5, --seed, run. args stays whole for the suggestions
  // and the recorded command line.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& help) {
    // Help and version requests derive from CLI::ParseError, so they have to be caught before it;
    // otherwise --help would end as a usage error. exit prints the text to out and returns 0.
    return app.exit(help, out, err);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version, out, err);
  } catch (const CLI::ParseError& error) {
    // Suggestions draw on the options of the program and of every subcommand, so an option typed
    // in the wrong place can still be matched.
    std::vector<std::string> known = OptionNames(app);
    std::string name = "halvorn";
    for (std::size_t i = 0; i < subcommands.size(); ++i) {
      const std::vector<std::string> names = OptionNames(*parsers[i]);
      known.insert(known.end(), names.begin(), names.end());
      if (parsers[i]->parsed() && name == "halvorn") name = nameOf(i);
    }
    err << name << ": " << error.what() << DidYouMeanText(args, known) << '\n'
        << "Run '" << name << " --help' for every option.\n";
    return kUsageExitStatus;
  }

  std::vector<std::string> commandLine = {host.programPath};
  commandLine.insert(commandLine.end(), args.begin(), args.end());
  for (std::size_t i = 0; i < subcommands.size(); ++i) {
    if (!parsers[i]->parsed()) continue;
    guarded.name = nameOf(i);
    CommandContext context{commandLine, in, out, err, host, guarded, leadingSeed, leadingThreads};
    try {
      return subcommands[i]->Execute(context);
    } catch (...) {
      // Flushing first puts the output already produced ahead of the error message when both
      // streams reach the same terminal.
      out.flush();
      const CommandEnding ending = EndingOf(std::current_exception(), guarded.name);
      err << ending.message;
      return ending.status;
    }
  }

  // Options alone: the interactive program with them.
  try {
    // Both values are checked inside the try, so whatever a check throws becomes a message and a
    // status here. With --threads 4 alone the seed still comes from the clock.
    const auto seed = leadingSeed ? CheckSeed("--seed", *leadingSeed) : static_cast<std::uint32_t>(host.clockSeconds);
    SessionOptions session = InteractiveOptions(host, err);
    if (leadingThreads) session.threads = CheckThreads("--threads", *leadingThreads);
    return RunHalvorn(in, out, host.programPath, seed, session);
  } catch (...) {
    out.flush();
    const CommandEnding ending = EndingOf(std::current_exception(), "halvorn");
    err << ending.message;
    return ending.status;
  }
}

}  // namespace

int HalvornMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                const HostEnvironment& host) {
  // Lives outside the callback and is captured by reference, so RunCommandLine can fill in the
  // command's name, and run its input path, while the guard is active.
  GuardedCommand guarded{"halvorn", "", args.empty()};
  return GuardCommand(guarded, out, err, host.stop, [&] { return RunCommandLine(args, in, out, err, host, guarded); });
}

}  // namespace halvorn
