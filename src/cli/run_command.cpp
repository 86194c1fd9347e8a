// `halvorn run`: every answer of the interactive program given as an option,
// bound straight into RunOptionText, checked by CheckRunOptions and run by
// ExecuteRun.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/command_guard.h"
#include "cli/option_help.h"
#include "cli/run_options.h"
#include "cli/scripted_run.h"
#include "cli/subcommand.h"
#include "common/answer_ranges.h"
#include "common/run_parameters.h"
#include "records/number_text.h"
#include "significance/block_streams.h"
#include "significance/run_settings.h"

namespace halvorn {
namespace {

// The parser only stores text or sets flags here; ranges and combinations are left to
// CheckRunOptions. Nothing is marked required in CLI11, even where the help says Required, so a
// missing option is not a parse error. The options hold references into text, which must outlive
// the parse.
void DefineRun(CLI::App& run, RunOptionText& text) {
  // Cannot be required on its own, because --alignment may take its place.
  AddText(run, text.input, "--input", "PATH",
          "The sites file to analyse (a path, relative to the current folder or absolute). Required, unless "
          "--alignment is given");
  AddText(run, text.alignment, "--alignment", "PATH",
          "An aligned FASTA file to analyse in place of --input, its sites taken by the rules of 'halvorn sites "
          "--help'; --sequences then defaults to the ingroup count and --length to the complete columns");
  AddText(run, text.outgroup, "--outgroup", "NAME",
          "With --alignment: the outgroup sequence's name. It or --outgroup-match is required there");
  AddText(run, text.outgroupMatch, "--outgroup-match", "TEXT",
          "With --alignment, in place of --outgroup: the first sequence whose name contains TEXT, as 'halvorn scan' "
          "takes it");
  run.add_flag("--outgroup-all", text.outgroupAll,
               "With --alignment and --outgroup-match: every sequence whose name contains TEXT is the outgroup "
               "species' sample, not the first alone; a fixed difference then needs the whole outgroup uniform, "
               "columns polymorphic in the outgroup only are counted and left out, and the null model simulates "
               "that many outgroup sequences. Needs --null-model coalescent");
  AddText(run, text.ingroup, "--ingroup", "NAMES",
          "With --alignment: the ingroup sequences, names separated by commas (default: every other sequence)");
  AddText(run, text.ingroupMatch, "--ingroup-match", "TEXT",
          "With --alignment, in place of --ingroup: every sequence but the outgroup whose name contains TEXT, as "
          "'halvorn scan' takes it");
  // Stored as one string, such as 101-400, which names 300 columns with both ends counted.
  AddText(run, text.region, "--region", "START-END",
          "With --alignment: use only alignment columns START to END, counted from 1 (default: all)");
  AddText(run, text.name, "--name", "TEXT",
          "With --alignment: the gene's name (default: the alignment's file name without its extensions)");
  AddText(run, text.maxAlignmentSize, "--max-alignment-size", "SIZE", kMaxAlignmentSizeHelp);
  AddText(run, text.output, "--output", "PATH",
          "The report to write: the same report the interactive program writes. Never the input file; an existing "
          "file only with --force. Required");
  run.add_flag("--force", text.force, "Replace an existing report, table or JSON file");
  // Range puts the limits into the help from the constants themselves, so a changed limit shows up
  // here without editing the text.
  AddText(run, text.sequences, "--sequences", "N",
          "Number of sequences in the ingroup species, " + Range(kMinSequences, kMaxSequences) + ". Required");
  AddText(run, text.length, "--length", "L",
          "Length of the sequence in nucleotides, " + Range(kMinSites, kMaxSites) + ". Required");
  AddText(run, text.recombination, "--recombination", "R1,R2,...",
          "Recombination parameters, 1 to " + std::to_string(kMaxRecomb) + " numbers from 0 to " +
              std::to_string(kMaxRecombParameter) + " separated by commas. Required");
  // Two limits apply to one option: kMaxReps for a fixed number, kMaxAdaptiveReps when --adaptive
  // makes it a cap.
  AddText(run, text.replicates, "--replicates", "N",
          "Replicate simulations per recombination parameter, " + Range(1, kMaxReps) +
              "; with --adaptive the cap, up to " + std::to_string(kMaxAdaptiveReps) + ". Required");
  // Worked through with H = 10: a test whose tenth extreme replicate is number 200 stops there
  // with P = 10 / 200 = 0.05. One that has only 3 at the cap of 999 gets (3 + 1) / (999 + 1) =
  // 0.004.
  run.add_flag("--adaptive", text.adaptive, kAdaptiveHelp);
  AddText(run, text.exceedances, "--exceedances", "H", kExceedancesHelp);
  run.add_option("--ingroup-species", text.ingroupSpecies,
                 "Name of the ingroup species, as the report shows it (default: ingroup)")
      ->type_name("NAME");
  run.add_option("--outgroup-species", text.outgroupSpecies,
                 "Name of the outgroup species, as the report shows it (default: outgroup)")
      ->type_name("NAME");
  // allow_extra_args(false) makes each --graph take one value. A list option would otherwise also
  // swallow the plain words after it; --graph 12 --graph best gives two entries, in that order.
  run.add_option("--graph", text.graphs,
                 "After the runs, draw the graph of window size W (1 to the number of variable sites) and save its "
                 "numbers to the report, as the menu's g then y do; best: the window size with the largest G, as the "
                 "report names it. Repeatable; default: no graph")
      ->type_name("W|best")
      ->allow_extra_args(false);
  // The shared help text is followed by a default of its own: without any seed a run draws one
  // from entropy, while the interactive program uses the clock.
  AddText(run, text.seed, "--seed", "S",
          std::string(kSeedHelp) + ". Default: a seed from the operating system's entropy, shown on the console");
  AddText(run, text.table, "--table", "PATH",
          "Also write a tab-separated table, one row per recombination parameter (default: none)");
  AddText(run, text.json, "--json", "PATH", "Also write the whole run as JSON (default: none)");
  AddText(run, text.figure, "--figure", "PATH",
          "Also draw the sliding-window figure of every --graph W, in the format of PATH's extension (.svg, .png "
          "at 300 dpi, or .pdf; 17 cm wide). With several --graph values: one page per window size in a PDF, one "
          "file per size for SVG and PNG, named with the size (fig.svg -> fig.w12.svg, fig.w20.svg). Default: none");
  AddText(run, text.nullFigure, "--null-figure", "PATH",
          "Also draw the null distributions: one panel per recombination parameter with the simulated largest G, "
          "the observed one and the 5% and 1% critical values (.svg, .png or .pdf). Default: none");
  AddText(run, text.html, "--html", "PATH",
          "Also write the run as one self-contained HTML page (settings, observed statistics, P-values, critical "
          "values, the sliding-window figure of the best window size and the null distributions), readable offline. "
          "Default: none");
  // An unset value has a meaning here: Execute may fill it from a --threads typed before run, and
  // otherwise the default applies.
  AddText(run, text.threads, "--threads", "N",
          "Threads to run on, 1 to " + std::to_string(kMaxRunThreads) +
              " (default: every processor this process may use). Never changes a result: the same seed gives the "
              "same bytes on any number of threads");
  // Independent streams are what make --shard possible: a block's numbers follow from seed,
  // parameter and block alone, so a machine can compute block 7 without drawing the blocks before
  // it.
  AddText(run, text.streams, "--streams", "MODE",
          "one (default): every replicate from the one stream of the seed, as the interactive program draws them; "
          "independent: blocks of " +
              std::to_string(kStreamBlockSize) +
              " replicates, each from its own stream seeded by std::seed_seq{seed, parameter, block}, so the "
              "genealogies too run on every thread; results then depend on the seed alone, and the report says so");
  // With N = 3 and 4 blocks per parameter, block 2 of parameter 2 has g = 1 x 4 + 2 = 6; 6 mod 3 =
  // 0 = K - 1, so shard 1 does it. Block 3 has g = 7 and goes to shard 2.
  AddText(run, text.shard, "--shard", "K/N",
          "With --streams independent: do only shard K of N, the run-wide blocks g (block b of parameter r is g = "
          "(r - 1) x blocks per parameter + b) with g mod N = K - 1, written with --json PATH alone; 'halvorn merge' "
          "joins the N shards into the report, table and JSON the whole run writes, byte for byte. Not with "
          "--adaptive: where a test stops is decided in replicate order on one machine");
  run.add_flag("--no-provenance", text.noProvenance,
               "Leave the command line and the time out of the JSON record, so that two identical runs write "
               "identical records (the time is SOURCE_DATE_EPOCH when that is set)");
  // Other options lean on this one: --outgroup-all and --demography are described as needing
  // coalescent.
  AddText(run, text.nullModel, "--null-model", "MODEL",
          "classic (default): the weights and divergence time of the interactive program, which reject too often "
          "with recombination and a recent split (README, \"Model\"); coalescent: each site's weights from every "
          "branch of its genealogy and the divergence estimate put on the simulation's clock (halved); the report "
          "then opens with a line naming the model and the divergence time");
  // Being an optional, it tells a split at 0, a valid time, from no time given, which means the
  // estimate. With N = 10000, T = 0.5 is 0.5 x 4 x 10000 = 20000 generations.
  AddText(run, text.divergenceTime, "--divergence-time", "T",
          "A known split of the two species, T x 4N generations ago (0 to " + ShortestReal(kMaxDivergenceTime) +
              "), instead of the estimate from the data; the report names it. Default: estimated");
  AddText(run, text.demography, "--demography", "FILE",
          "With --null-model coalescent: the sizes of the two species and their common ancestor through time and "
          "their split, from a Demes file (YAML: constant and exponential epochs, no migration); coalescence follows "
          "each population's size, time in units of 4N generations with N the ingroup's present size. The table's "
          "null_model then reads coalescent+demography and the JSON records the file's SHA-256 and the epochs");
  AddText(run, text.ingroupDeme, "--ingroup-deme", "NAME",
          "The deme of --demography FILE that is the ingroup. Default: the first of its two present-day demes");
  AddText(run, text.outgroupDeme, "--outgroup-deme", "NAME",
          "The deme of --demography FILE that is the outgroup. Default: the other present-day deme");
  run.add_flag("--quiet", text.quiet, "No progress display on standard error (shown only on a terminal)");
  run.add_flag("--strict", text.strict,
               "Refuse a sites file that draws a warning (positions out of order, below 1 or beyond --length, more "
               "site lines than its count, a class letter taken from inside a word) instead of warning and going on");
}

// text_ carries the answers from the parse to Execute: Define binds the options to it, the parse
// fills it, and Execute completes and checks it. The object must therefore live, at the same
// address, from Define to Execute.
class RunSubcommand final : public Subcommand {
 public:
  const char* Name() const override { return "run"; }
  const char* Summary() const override { return "Run one whole analysis with every answer given as an option"; }

  void Define(CLI::App& app) override {
    // Replaces the program's own footer, which a CLI11 subcommand would otherwise inherit.
    app.footer(
        "Exit status: 0 on success, 2 for a usage error, 217 when Halvorn stops on a failure, 128 + N when signal N "
        "stops it (the report then holds every section finished before the stop).");
    DefineRun(app, text_);
  }

  int Execute(CommandContext& context) override {
    // Recorded before CheckRunOptions, so that a failure in the checks already has the path. Both
    // options may still be present at this point; --alignment then wins, and with neither the path
    // is empty.
    context.guarded.inputPath = text_.alignment ? *text_.alignment : text_.input.value_or("");
    // A --seed or --threads before "run" serves the run when none follows it.
    if (!text_.seed) text_.seed = context.leadingSeed;
    // halvorn --threads 2 run --threads 8 asks for 8; without the second option it asks for 2.
    if (!text_.threads) text_.threads = context.leadingThreads;
    // Comes after the fallbacks, so values typed before run pass the same checks as those after
    // it.
    const RunOptions options = CheckRunOptions(text_);
    return ExecuteRun(options, context.commandLine, context.out, context.err, context.host);
  }

 private:
  RunOptionText text_;
};

}  // namespace

std::unique_ptr<Subcommand> MakeRunSubcommand() { return std::make_unique<RunSubcommand>(); }

}  // namespace halvorn
