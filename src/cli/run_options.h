// The options of `halvorn run`: as typed on the command line (RunOptionText,
// filled by the parser) and as checked (RunOptions).
//
// The sites come from exactly one of --input (a sites file) and --alignment
// (an aligned FASTA file, with --outgroup and optionally --ingroup,
// --region and --name); --sequences and --length may then be left to the
// alignment. A figure path's format and folder are checked here, before the
// run; --figure needs at least one --graph.
//
// CheckRunOptions takes every value through the range of the dialogue
// question it answers, so a RunOptions always holds RunParameters with the
// invariants of common/run_parameters.h (but for sizes left to an
// alignment). The graph window sizes are only
// known to be at least 1 here: their upper bound is the number of variable
// sites, which the input file gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment_sites.h"
#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "common/shard.h"
#include "significance/run_settings.h"
#include "sim/null_model.h"
#include "sim/size_history.h"

namespace halvorn {

// `--graph best`: the window size with the largest G, as the report names it;
// ExecuteRun puts that size in its place once the data are read.
inline constexpr LongInt kBestGraphWindow = 0;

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
  bool strict = false;
  bool noProvenance = false;
  // An alignment in place of --input, and how to read it.
  std::optional<std::string> alignment;
  std::optional<std::string> outgroup;
  std::optional<std::string> ingroup;
  std::optional<std::string> outgroupMatch;
  std::optional<std::string> ingroupMatch;
  bool outgroupAll = false;
  std::optional<std::string> region;
  std::optional<std::string> name;
  std::optional<std::string> maxAlignmentSize;
  // Figures.
  std::optional<std::string> figure;
  std::optional<std::string> nullFigure;
  std::optional<std::string> html;
  std::optional<std::string> threads;
  std::optional<std::string> streams;
  std::optional<std::string> nullModel;
  std::optional<std::string> divergenceTime;
  std::optional<std::string> demography;
  std::optional<std::string> ingroupDeme;
  std::optional<std::string> outgroupDeme;
  std::optional<std::string> shard;
  bool adaptive = false;
  std::optional<std::string> exceedances;
};

struct RunOptions {
  std::string inputPath;  // the sites file (or the alignment), relative to the current folder or absolute
  // Set when the sites come from an alignment (its path is inputPath too);
  // then parameters.NumSequences and NumSites are 0 where --sequences or
  // --length was not given, to be taken from the alignment.
  std::optional<AlignmentSource> alignment;
  std::string outputPath;  // the report
  bool force = false;      // an existing report, table or JSON file may be replaced
  RunParameters parameters;
  std::vector<LongInt> graphWindowSizes;  // in the order given, each at least 1 or kBestGraphWindow
  std::optional<std::uint32_t> seed;      // none: a seed from the operating system's entropy
  std::string tablePath;                  // "" when no table is asked for
  std::string jsonPath;                   // "" when no JSON record is asked for
  bool quiet = false;
  bool strict = false;         // warnings on the input file refuse the run
  bool provenance = true;      // the JSON record names the command line and the time
  std::string figurePath;      // "" when no sliding-window figure is asked for (needs a --graph)
  std::string nullFigurePath;  // "" when no null-distribution figure is asked for
  std::string htmlPath;        // "" when no HTML page is asked for
  // How the run is executed: the threads never change a result, the stream
  // mode does (independent streams give other replicates from the seed).
  int threads = 0;  // 0: every processor the process may use
  StreamMode streams = StreamMode::kOneStream;
  // The null model (classic unless asked) and a divergence time given in 4N
  // generations (none: estimated from the data).
  NullModel nullModel = NullModel::kClassic;
  std::optional<double> divergenceTime;
  // --demography (coalescent model only, no --divergence-time): the sizes
  // through time and the split, read from a Demes file.
  std::optional<DemographyRecord> demography;
  // --shard K/N (independent streams only): the run does the blocks shard K
  // of N takes and writes them to jsonPath for 'halvorn merge'; outputPath
  // is then "" and no other output is asked for.
  std::optional<Shard> shard;
  // --adaptive: each test stops at `exceedances` replicates at least as
  // extreme as the data (RunSettings::exceedances), parameters.NumReps is
  // the cap; 0 without --adaptive.
  LongInt exceedances = 0;
};

// The largest divergence time --divergence-time takes, in 4N generations.
inline constexpr double kMaxDivergenceTime = 1000.0;

// Throws UsageError for the first option, in the order of `halvorn run
// --help`, that is missing, malformed or out of range.
RunOptions CheckRunOptions(const RunOptionText& text);

// A thread count: a whole number from 1 to kMaxRunThreads. Throws UsageError naming `option`.
int CheckThreads(const std::string& option, const std::string& text);

// A seed: a whole number from 0 to 4294967295, digits only. Throws UsageError naming `option`.
std::uint32_t CheckSeed(const std::string& option, const std::string& text);

}  // namespace halvorn
