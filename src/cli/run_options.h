// The options of `halvorn run`: as typed on the command line (RunOptionText,
// filled by the parser) and as checked (RunOptions).
//
// CheckRunOptions takes every value through the range of the dialogue
// question it answers, so a RunOptions always holds RunParameters with the
// invariants of common/run_parameters.h. The graph window sizes are only
// known to be at least 1 here: their upper bound is the number of variable
// sites, which the input file gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "common/run_parameters.h"

namespace halvorn {

struct RunOptionText {
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool force = false;
  std::optional<std::string> sequences;
  std::optional<std::string> length;
  std::optional<std::string> recombination;
  std::optional<std::string> replicates;
  std::string ingroupSpecies = "ingroup";
  std::string outgroupSpecies = "outgroup";
  std::vector<std::string> graphs;
  std::optional<std::string> seed;
  std::optional<std::string> table;
  std::optional<std::string> json;
  bool quiet = false;
};

struct RunOptions {
  std::string inputPath;   // the sites file, relative to the current folder or absolute
  std::string outputPath;  // the report
  bool force = false;      // an existing report, table or JSON file may be replaced
  RunParameters parameters;
  std::vector<LongInt> graphWindowSizes;  // in the order given, each at least 1
  std::optional<std::uint32_t> seed;      // none: a seed from the operating system's entropy
  std::string tablePath;                  // "" when no table is asked for
  std::string jsonPath;                   // "" when no JSON record is asked for
  bool quiet = false;
  // How the run is executed (not what it computes) goes below.
};

// Throws UsageError for the first option, in the order of `halvorn run
// --help`, that is missing, malformed or out of range.
RunOptions CheckRunOptions(const RunOptionText& text);

// A seed: a whole number from 0 to 4294967295, digits only. Throws UsageError naming `option`.
std::uint32_t CheckSeed(const std::string& option, const std::string& text);

}  // namespace halvorn
