// halvorn.scan through the scan command itself, run in-process: the
// options become the command's arguments, its table is written to a
// private temporary folder and read back as text. This is the module's one
// tie to the scan; the command's exit status becomes the exception the
// command line's status stands for.
#pragma once

#include <string>
#include <vector>

#include "common/stop_source.h"

namespace halvorn::python {

// Runs `halvorn scan ARGS --table TEMP --quiet` and returns the table's text.
// Throws UsageError (status 2) or FailureStop (217) with the command's
// message, InterruptStop when `stop` ended it.
std::string RunScanCommand(const std::vector<std::string>& args, StopSource& stop);

}  // namespace halvorn::python
