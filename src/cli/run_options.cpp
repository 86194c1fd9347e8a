/*
 * Turns the option texts of a run into checked values and throws at the first one it refuses.
 * CheckRunOptions first settles where the sites come from, because that decides whether the
 * sequence count and the length may be absent. It then takes the numbers, the output paths and the
 * null model, and leaves for last the combinations that depend on what was read before them. The
 * helpers above it each check one form of value. CheckThreads and CheckSeed have external linkage,
 * so that they can also be called on their own.
 */
#include "cli/run_options.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "alignment/site_classification.h"
#include "cli/byte_size.h"
#include "cli/demography_option.h"
#include "common/answer_ranges.h"
#include "common/answer_reader.h"
#include "common/errors.h"
#include "figure/figure_format.h"
#include "records/number_text.h"

namespace halvorn {
namespace {

// Returns a reference into the caller's optional, not a copy, so the optional must outlive every
// use of the result. Here it is a member of the RunOptionText the caller holds.
const std::string& Required(const std::optional<std::string>& value, const std::string& option,
                            const std::string& takes) {
  if (!value) throw UsageError(option + " is missing; it takes " + takes);
  return *value;
}

// Both ends of the range are accepted. Text that is no whole number and a number outside the range
// get the same message, which states the range, so callers need no test of their own before
// narrowing the result.
std::int32_t CheckWholeNumber(const std::string& option, const std::string& text, std::int32_t low, std::int32_t high) {
  const auto value = ParseWholeNumber(text);
  if (!value || *value < low || *value > high) {
    throw BadValue(option, text, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return *value;
}

// Words the range exactly as CheckWholeNumber does when it refuses a value, so a missing option
// and a bad one describe the same range. Change the two together.
std::string WholeRange(std::int32_t low, std::int32_t high) {
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

const std::string kRecombTakes = "1 to " + std::to_string(kMaxRecomb) + " numbers from 0 to " +
                                 std::to_string(kMaxRecombParameter) + ", separated by commas";

// Splits at every comma and keeps empty items, so the list is never empty: "" gives one empty item
// and "5,,10" gives three, the middle one empty. Each item is then parsed on its own, and one bad
// item refuses the whole text.
void CheckRecombination(const std::string& text, RunParameters& parameters) {
  std::vector<std::string> items(1);
  for (char c : text) {
    if (c == ',') {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  // The count must be checked before the two steps below: it bounds both the cast to SmallInt and
  // the highest index written to RecombArray.
  if (items.size() > static_cast<std::size_t>(kMaxRecomb)) throw BadValue("--recombination", text, kRecombTakes);
  parameters.NumRecomb = static_cast<SmallInt>(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first dialogue's test, on the 64-bit real the answer is stored as.
    const auto value = ParseRealNumber(items[i]);
    if (!value || !RecombinationInRange(*value, kFirstRecombLowerLimit)) {
      throw BadValue("--recombination", text, kRecombTakes);
    }
    // The array is filled from slot 1. "0,5" stores 0 in RecombArray[1] and 5 in RecombArray[2]
    // with NumRecomb 2, so readers loop from 1 to NumRecomb inclusive.
    parameters.RecombArray[i + 1] = *value;
  }
}

// A species name as the dialogue keeps it: one line, at most kMaxAnswerLength characters.
std::string CheckName(const std::string& option, const std::string& text) {
  if (text.find_first_of("\n\r") != std::string::npos) throw BadValue(option, text, "a name on one line");
  return text.substr(0, kMaxAnswerLength);
}

std::string CheckPath(const std::string& option, const std::string& text) {
  if (text.empty()) throw BadValue(option, text, "a file path");
  return text;
}

// A figure's path: an accepted extension, in a folder that exists.
std::string CheckFigurePath(const std::string& option, const std::string& text) {
  // CheckPath runs first, so an empty path is refused as a missing file path before its extension
  // or folder is looked at.
  if (const auto problem = FigurePathProblem(CheckPath(option, text))) {
    throw UsageError(option + " got '" + text + "': " + *problem);
  }
  return text;
}

}  // namespace

// Ten characters are enough for the largest seed, and the length and digit tests keep std::stoull
// from throwing. 4294967296 also has ten digits, so it passes those tests and is refused by the
// comparison of values. Signs and spaces are refused, while leading zeros are accepted within the
// ten characters.
std::uint32_t CheckSeed(const std::string& option, const std::string& text) {
  const std::string takes = "a whole number from 0 to 4294967295";
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw BadValue(option, text, takes);
  }
  const unsigned long long value = std::stoull(text);
  if (value > 4294967295ULL) throw BadValue(option, text, takes);
  return static_cast<std::uint32_t>(value);
}

int CheckThreads(const std::string& option, const std::string& text) {
  return CheckWholeNumber(option, text, 1, kMaxRunThreads);
}

namespace {

// --shard K/N: a part of the independent streams' blocks, written to --json
// alone; the report, table, figures and page come from 'halvorn merge'.
void CheckShard(const RunOptionText& text, RunOptions& options) {
  // Must run after --streams and --json have been stored in options, since it tests
  // options.streams and options.jsonPath.
  options.shard = ParseShard(*text.shard);
  if (options.streams != StreamMode::kIndependent) {
    throw UsageError("--shard splits the blocks of independent streams; give --streams independent");
  }
  // Looks at the typed texts and not at options, because with --shard the caller never stores
  // --output: options.outputPath would be empty whether or not it was given.
  for (const auto& [option, value] :
       {std::pair{"--output", &text.output}, std::pair{"--table", &text.table}, std::pair{"--figure", &text.figure},
        std::pair{"--null-figure", &text.nullFigure}, std::pair{"--html", &text.html}}) {
    if (*value) {
      throw UsageError(std::string(option) +
                       " is written by 'halvorn merge' from the shards; with --shard give --json " + "PATH alone");
    }
  }
  if (options.jsonPath.empty()) throw UsageError("--shard writes its part of the run to --json PATH; give --json PATH");
}

}  // namespace

RunOptions CheckRunOptions(const RunOptionText& text) {
  RunOptions options;
  if (text.input && text.alignment) {
    throw UsageError("--input and --alignment exclude each other; give the sites file or the alignment");
  }
  if (text.alignment) {
    options.inputPath = CheckPath("--alignment", *text.alignment);
    AlignmentSource source;
    source.path = options.inputPath;
    // The two are equal when both were given or neither was, so this one comparison refuses both
    // cases.
    if (text.outgroup.has_value() == text.outgroupMatch.has_value()) {
      throw UsageError("give exactly one of --outgroup NAME and --outgroup-match TEXT with --alignment");
    }
    if (text.ingroup && text.ingroupMatch) {
      throw UsageError("--ingroup and --ingroup-match exclude each other; give the names or the text they contain");
    }
    for (const auto& [option, value] :
         {std::pair{"--outgroup-match", &text.outgroupMatch}, std::pair{"--ingroup-match", &text.ingroupMatch}}) {
      // Empty text is part of every name and would select every sequence, so it is refused and not
      // taken as an option left out.
      if (*value && (*value)->empty()) throw BadValue(option, "", "some text that sequence names contain");
    }
    // From here on "" stands for an option that was not given. The tests above therefore work on
    // the optionals, where absent and empty still differ.
    source.selection.outgroup = text.outgroup.value_or("");
    source.outgroupMatch = text.outgroupMatch.value_or("");
    source.selection.ingroup = text.ingroup.value_or("");
    source.ingroupMatch = text.ingroupMatch.value_or("");
    if (text.outgroupAll && !text.outgroupMatch) {
      throw UsageError(
          "--outgroup-all takes every sequence whose name contains --outgroup-match TEXT as the "
          "outgroup; give --outgroup-match TEXT in place of --outgroup NAME");
    }
    source.outgroupAll = text.outgroupAll;
    source.selection.region = text.region.value_or("");
    source.geneName = text.name.value_or("");
    if (text.maxAlignmentSize) source.maxBytes = CheckByteSize("--max-alignment-size", *text.maxAlignmentSize);
    options.alignment = source;
  } else {
    // With a sites file these options would have no effect, so they are refused and not silently
    // ignored.
    for (const auto& [option, value] :
         {std::pair{"--outgroup", &text.outgroup}, std::pair{"--ingroup", &text.ingroup},
          std::pair{"--outgroup-match", &text.outgroupMatch}, std::pair{"--ingroup-match", &text.ingroupMatch},
          std::pair{"--region", &text.region}, std::pair{"--name", &text.name},
          std::pair{"--max-alignment-size", &text.maxAlignmentSize}}) {
      if (*value) throw UsageError(std::string(option) + " reads an alignment; it needs --alignment PATH");
    }
    if (text.outgroupAll) throw UsageError("--outgroup-all reads an alignment; it needs --alignment PATH");
    options.inputPath =
        CheckPath("--input", Required(text.input, "--input", "the path of a sites file (or give --alignment PATH)"));
  }
  // A shard writes only its part of the run (--json); the merge writes the rest.
  if (!text.shard) {
    options.outputPath = CheckPath("--output", Required(text.output, "--output", "the path of the report to write"));
  }
  options.force = text.force;
  RunParameters& p = options.parameters;
  const bool fromAlignment = options.alignment.has_value();
  // A count typed beside an alignment is still held to its range. Only when it is absent as well
  // is the field left for the alignment to fill.
  if (text.sequences || !fromAlignment) {
    p.NumSequences = static_cast<SmallInt>(CheckWholeNumber(
        "--sequences", Required(text.sequences, "--sequences", WholeRange(kMinSequences, kMaxSequences)), kMinSequences,
        kMaxSequences));
  }
  if (text.length || !fromAlignment) {
    p.NumSites = CheckWholeNumber("--length", Required(text.length, "--length", WholeRange(kMinSites, kMaxSites)),
                                  kMinSites, kMaxSites);
  }
  CheckRecombination(Required(text.recombination, "--recombination", kRecombTakes), p);
  // With --adaptive the replicates are a cap that few tests reach.
  const std::int32_t maxReps = text.adaptive ? kMaxAdaptiveReps : kMaxReps;
  p.NumReps =
      CheckWholeNumber("--replicates", Required(text.replicates, "--replicates", WholeRange(1, maxReps)), 1, maxReps);
  if (text.exceedances && !text.adaptive) {
    throw UsageError("--exceedances sets when --adaptive stops a test; give --adaptive too");
  }
  if (text.adaptive) {
    // The lower bound of 1 keeps 0 free to mean a fixed number of replicates, which is how other
    // code tells the two kinds of run apart.
    options.exceedances = text.exceedances ? CheckWholeNumber("--exceedances", *text.exceedances, 1, kMaxExceedances)
                                           : kDefaultExceedances;
  }
  p.IngroupName = CheckName("--ingroup-species", text.ingroupSpecies);
  p.OutgroupName = CheckName("--outgroup-species", text.outgroupSpecies);
  for (const std::string& graph : text.graphs) {
    // "best" is stored as kBestGraphWindow, which is 0. A typed 0 must therefore be refused by the
    // test below, or it would be taken for "best".
    if (graph == "best") {
      options.graphWindowSizes.push_back(kBestGraphWindow);
      continue;
    }
    const auto size = ParseWholeNumber(graph);
    if (!size || *size < 1) {
      throw BadValue("--graph", graph, "a window size from 1 to the number of variable sites, or best");
    }
    options.graphWindowSizes.push_back(*size);
  }
  if (text.seed) options.seed = CheckSeed("--seed", *text.seed);
  if (text.table) options.tablePath = CheckPath("--table", *text.table);
  if (text.json) options.jsonPath = CheckPath("--json", *text.json);
  options.quiet = text.quiet;
  options.strict = text.strict;
  options.provenance = !text.noProvenance;
  if (text.figure) {
    options.figurePath = CheckFigurePath("--figure", *text.figure);
    if (options.graphWindowSizes.empty()) {
      throw UsageError("--figure draws the graphs of --graph W; give at least one --graph");
    }
  }
  if (text.nullFigure) options.nullFigurePath = CheckFigurePath("--null-figure", *text.nullFigure);
  if (text.html) {
    options.htmlPath = CheckPath("--html", *text.html);
    if (const auto problem = FigureFolderProblem(options.htmlPath)) {
      throw UsageError("--html got '" + options.htmlPath + "': " + *problem);
    }
  }
  if (text.threads) options.threads = CheckThreads("--threads", *text.threads);
  if (text.streams) {
    if (*text.streams == "one") {
      options.streams = StreamMode::kOneStream;
    } else if (*text.streams == "independent") {
      options.streams = StreamMode::kIndependent;
    } else {
      throw BadValue("--streams", *text.streams, "one or independent");
    }
  }
  if (text.nullModel) {
    const std::optional<NullModel> model = ParseNullModel(*text.nullModel);
    if (!model) throw BadValue("--null-model", *text.nullModel, "classic or coalescent");
    options.nullModel = *model;
  }
  // Has to follow the parsing of --null-model. The default here is classic, so --outgroup-all
  // without --null-model is refused too.
  if (text.outgroupAll && options.nullModel != NullModel::kCoalescent) {
    throw UsageError(
        "--outgroup-all takes the coalescent null model (--null-model coalescent): the classic model simulates "
        "one outgroup lineage and cannot match a whole outgroup sample");
  }
  if (text.divergenceTime) {
    const std::optional<double> value = ParseRealNumber(*text.divergenceTime);
    // The finite test is needed for NaN, which compares false with both bounds and would otherwise
    // pass.
    if (!value || !std::isfinite(*value) || *value < 0.0 || *value > kMaxDivergenceTime) {
      throw BadValue("--divergence-time", *text.divergenceTime,
                     "a divergence time in units of 4N generations, from 0 to " + ShortestReal(kMaxDivergenceTime));
    }
    options.divergenceTime = *value;
  }
  if (!text.demography && (text.ingroupDeme || text.outgroupDeme)) {
    throw UsageError(std::string(text.ingroupDeme ? "--ingroup-deme" : "--outgroup-deme") +
                     " names a deme of --demography FILE, which was not given");
  }
  // The cheap conflicts are refused before LoadDemography is called. Both depend on values stored
  // above: the null model, and a divergence time that the split from the file would contradict.
  if (text.demography) {
    if (options.nullModel != NullModel::kCoalescent) {
      throw UsageError("--demography takes the coalescent null model (--null-model coalescent)");
    }
    if (options.divergenceTime) {
      throw UsageError("--demography gives the split of the species; leave out --divergence-time");
    }
    options.demography = LoadDemography(*text.demography, text.ingroupDeme, text.outgroupDeme);
  }
  if (text.shard && text.adaptive) {
    throw UsageError(
        "--shard splits one parameter's replicates between machines, and --adaptive stops them in "
        "replicate order on one: give one of them");
  }
  if (text.adaptive) {
    for (const auto& [option, value] :
         {std::pair{"--figure", &text.figure}, std::pair{"--null-figure", &text.nullFigure},
          std::pair{"--html", &text.html}}) {
      if (*value) {
        throw UsageError(std::string(option) +
                         " draws from a fixed number of replicates per parameter; leave it out with --adaptive");
      }
    }
  }
  if (text.shard) CheckShard(text, options);
  return options;
}

}  // namespace halvorn
