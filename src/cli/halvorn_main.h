// The one entry point of the whole program.
//
// With no arguments HalvornMain is the interactive program, seeded from the
// host's clock, exactly as RunHalvorn runs it. `--seed S` alone runs the
// interactive program seeded with S. `run` is the scripted analysis
// (cli/scripted_run.h); `--help`, `run --help` and `--version` describe the
// program. `args` are the arguments after the program name; main passes the
// real streams and host, the tests made-up ones.
//
// Exit statuses: 0 on success (and after "q"), 2 for a usage error (the
// message names the option, what it got and what it takes; no file has been
// created), 217 after a failure stop.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/host_environment.h"

namespace halvorn {

int HalvornMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                const HostEnvironment& host);

}  // namespace halvorn
