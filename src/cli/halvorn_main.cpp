#include "cli/halvorn_main.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "alignment/alignment_rules.h"
#include "app/halvorn_program.h"
#include "app/run_dialogue.h"
#include "cli/byte_size.h"
#include "cli/command_guard.h"
#include "cli/did_you_mean.h"
#include "cli/merge_command.h"
#include "cli/run_options.h"
#include "cli/scan_command.h"
#include "cli/scripted_run.h"
#include "cli/sites_command.h"
#include "cli/vcf_sites_command.h"
#include "common/answer_ranges.h"
#include "common/errors.h"
#include "common/version.h"
#include "records/number_text.h"
#include "significance/block_streams.h"
#include "significance/run_settings.h"
#include "variants/vcf_rules.h"

namespace halvorn {
namespace {

constexpr const char* kMaxAlignmentSizeHelp =
    "The most bytes of alignment to read once decompressed, with a unit K, M, G or T (default: 4G); a larger "
    "file is refused before it fills the memory";

constexpr const char* kSeedHelp =
    "Seed the random stream with S, a whole number from 0 to 4294967295: the session is the one a clock "
    "reading of S seconds would give";

// Binds an option's text and notes whether it was given.
struct TextOption {
  std::string text;
  CLI::Option* option = nullptr;

  std::optional<std::string> Value() const { return option->count() > 0 ? std::optional(text) : std::nullopt; }
};

struct RunCommand {
  TextOption input, output, sequences, length, recombination, replicates, seed, table, json;
  TextOption alignment, outgroup, ingroup, region, name, figure, nullFigure, threads, streams, maxAlignmentSize;
  TextOption html, nullModel, divergenceTime;
  std::string ingroupSpecies = "ingroup";
  std::string outgroupSpecies = "outgroup";
  std::vector<std::string> graphs;
  bool force = false;
  bool quiet = false;
  bool strict = false;
  bool noProvenance = false;

  RunOptionText Text() const {
    RunOptionText text;
    text.input = input.Value();
    text.output = output.Value();
    text.force = force;
    text.sequences = sequences.Value();
    text.length = length.Value();
    text.recombination = recombination.Value();
    text.replicates = replicates.Value();
    text.ingroupSpecies = ingroupSpecies;
    text.outgroupSpecies = outgroupSpecies;
    text.graphs = graphs;
    text.seed = seed.Value();
    text.table = table.Value();
    text.json = json.Value();
    text.quiet = quiet;
    text.strict = strict;
    text.noProvenance = noProvenance;
    text.alignment = alignment.Value();
    text.outgroup = outgroup.Value();
    text.ingroup = ingroup.Value();
    text.region = region.Value();
    text.name = name.Value();
    text.maxAlignmentSize = maxAlignmentSize.Value();
    text.figure = figure.Value();
    text.nullFigure = nullFigure.Value();
    text.html = html.Value();
    text.threads = threads.Value();
    text.streams = streams.Value();
    text.nullModel = nullModel.Value();
    text.divergenceTime = divergenceTime.Value();
    return text;
  }
};

void AddText(CLI::App& app, TextOption& target, const std::string& name, const std::string& typeName,
             const std::string& help) {
  target.option = app.add_option(name, target.text, help)->type_name(typeName);
}

std::string Range(std::int32_t low, std::int32_t high) { return std::to_string(low) + " to " + std::to_string(high); }

void DefineRun(CLI::App& run, RunCommand& command) {
  AddText(run, command.input, "--input", "PATH",
          "The sites file to analyse (a path, relative to the current folder or absolute). Required, unless "
          "--alignment is given");
  AddText(run, command.alignment, "--alignment", "PATH",
          "An aligned FASTA file to analyse in place of --input, its sites taken by the rules of 'halvorn sites "
          "--help'; --sequences then defaults to the ingroup count and --length to the complete columns");
  AddText(run, command.outgroup, "--outgroup", "NAME",
          "With --alignment: the outgroup sequence's name. Required there");
  AddText(run, command.ingroup, "--ingroup", "NAMES",
          "With --alignment: the ingroup sequences, names separated by commas (default: every other sequence)");
  AddText(run, command.region, "--region", "START-END",
          "With --alignment: use only alignment columns START to END, counted from 1 (default: all)");
  AddText(run, command.name, "--name", "TEXT",
          "With --alignment: the gene's name (default: the alignment's file name without its extensions)");
  AddText(run, command.maxAlignmentSize, "--max-alignment-size", "SIZE", kMaxAlignmentSizeHelp);
  AddText(run, command.output, "--output", "PATH",
          "The report to write: the same report the interactive program writes. Never the input file; an existing "
          "file only with --force. Required");
  run.add_flag("--force", command.force, "Replace an existing report, table or JSON file");
  AddText(run, command.sequences, "--sequences", "N",
          "Number of sequences in the ingroup species, " + Range(kMinSequences, kMaxSequences) + ". Required");
  AddText(run, command.length, "--length", "L",
          "Length of the sequence in nucleotides, " + Range(kMinSites, kMaxSites) + ". Required");
  AddText(run, command.recombination, "--recombination", "R1,R2,...",
          "Recombination parameters, 1 to " + std::to_string(kMaxRecomb) + " numbers from 0 to " +
              std::to_string(kMaxRecombParameter) + " separated by commas. Required");
  AddText(run, command.replicates, "--replicates", "N",
          "Replicate simulations per recombination parameter, " + Range(1, kMaxReps) + ". Required");
  run.add_option("--ingroup-species", command.ingroupSpecies,
                 "Name of the ingroup species, as the report shows it (default: ingroup)")
      ->type_name("NAME");
  run.add_option("--outgroup-species", command.outgroupSpecies,
                 "Name of the outgroup species, as the report shows it (default: outgroup)")
      ->type_name("NAME");
  run.add_option("--graph", command.graphs,
                 "After the runs, draw the graph of window size W (1 to the number of variable sites) and save its "
                 "numbers to the report, as the menu's g then y do; best: the window size with the largest G, as the "
                 "report names it. Repeatable; default: no graph")
      ->type_name("W|best")
      ->allow_extra_args(false);
  AddText(run, command.seed, "--seed", "S",
          std::string(kSeedHelp) + ". Default: a seed from the operating system's entropy, shown on the console");
  AddText(run, command.table, "--table", "PATH",
          "Also write a tab-separated table, one row per recombination parameter (default: none)");
  AddText(run, command.json, "--json", "PATH", "Also write the whole run as JSON (default: none)");
  AddText(run, command.figure, "--figure", "PATH",
          "Also draw the sliding-window figure of every --graph W, in the format of PATH's extension (.svg, .png "
          "at 300 dpi, or .pdf; 17 cm wide). With several --graph values: one page per window size in a PDF, one "
          "file per size for SVG and PNG, named with the size (fig.svg -> fig.w12.svg, fig.w20.svg). Default: none");
  AddText(run, command.nullFigure, "--null-figure", "PATH",
          "Also draw the null distributions: one panel per recombination parameter with the simulated largest G, "
          "the observed one and the 5% and 1% critical values (.svg, .png or .pdf). Default: none");
  AddText(run, command.html, "--html", "PATH",
          "Also write the run as one self-contained HTML page (settings, observed statistics, P-values, critical "
          "values, the sliding-window figure of the best window size and the null distributions), readable offline. "
          "Default: none");
  AddText(run, command.threads, "--threads", "N",
          "Threads to run on, 1 to " + std::to_string(kMaxRunThreads) +
              " (default: every processor this process may use). Never changes a result: the same seed gives the "
              "same bytes on any number of threads");
  AddText(run, command.streams, "--streams", "MODE",
          "one (default): every replicate from the one stream of the seed, as the interactive program draws them; "
          "independent: blocks of " +
              std::to_string(kStreamBlockSize) +
              " replicates, each from its own stream seeded by std::seed_seq{seed, parameter, block}, so the "
              "genealogies too run on every thread; results then depend on the seed alone, and the report says so");
  run.add_flag("--no-provenance", command.noProvenance,
               "Leave the command line and the time out of the JSON record, so that two identical runs write "
               "identical records (the time is SOURCE_DATE_EPOCH when that is set)");
  AddText(run, command.nullModel, "--null-model", "MODEL",
          "classic (default): the weights and divergence time of the interactive program, which reject too often "
          "with recombination and a recent split (README, \"Model\"); coalescent: each site's weights from every "
          "branch of its genealogy and the divergence estimate put on the simulation's clock (halved); the report "
          "then opens with a line naming the model and the divergence time");
  AddText(run, command.divergenceTime, "--divergence-time", "T",
          "A known split of the two species, T x 4N generations ago (0 to " + ShortestReal(kMaxDivergenceTime) +
              "), instead of the estimate from the data; the report names it. Default: estimated");
  run.add_flag("--quiet", command.quiet, "No progress display on standard error (shown only on a terminal)");
  run.add_flag("--strict", command.strict,
               "Refuse a sites file that draws a warning (positions out of order, below 1 or beyond --length, more "
               "site lines than its count, a class letter taken from inside a word) instead of warning and going on");
}

// `halvorn sites ALIGNMENT --outgroup NAME ...` or `halvorn sites --vcf FILE
// --outgroup SAMPLE ...`, bound to the options the alignment and variants
// libraries take.
struct SitesCommand {
  SitesOptions options;
  TextOption maxAlignmentSize;
  VcfSitesOptions vcf;
  std::vector<CLI::Option*> vcfOnly;
  std::string minQual;
};

void DefineSites(CLI::App& sites, SitesCommand& command) {
  sites.add_option("ALIGNMENT", command.options.source.path, "The aligned FASTA file (plain, gzip or bgzip)");
  sites
      .add_option("--outgroup", command.options.source.selection.outgroup,
                  "The outgroup sequence's name (with --vcf: the outgroup sample's)")
      ->type_name("NAME")
      ->required();
  sites
      .add_option("--ingroup", command.options.source.selection.ingroup,
                  "The ingroup sequences, names separated by commas (default: every sequence but the outgroup)")
      ->type_name("NAMES");
  sites
      .add_option("--region", command.options.source.selection.region,
                  "Use only alignment columns START to END, counted from 1, both included (default: all); with "
                  "--vcf: CHROM:START-END, reference positions, 1-based, both included")
      ->type_name("START-END");
  sites
      .add_option("--name", command.options.source.geneName,
                  "The gene's name, the file's first line (default: the alignment's file name without its "
                  "extensions; with --vcf, the gene's name or the region)")
      ->type_name("TEXT");
  sites
      .add_option("--output", command.options.outputPath,
                  "Write the sites file here (default: standard output, with the summary on standard error)")
      ->type_name("PATH");
  sites.add_flag("--force", command.options.force, "Replace an existing output file");
  AddText(sites, command.maxAlignmentSize, "--max-alignment-size", "SIZE", kMaxAlignmentSizeHelp);
  VcfSitesOptions& vcf = command.vcf;
  const auto vcfOption = [&](CLI::Option* option) { command.vcfOnly.push_back(option); };
  sites.add_option("--vcf", vcf.vcfPath, "Variant calls to read in place of an alignment: VCF, bgzipped VCF or BCF")
      ->type_name("FILE");
  vcfOption(sites
                .add_option("--ingroup-samples", vcf.samples.ingroup,
                            "With --vcf: the ingroup samples, a file of names (one a line) or names separated by "
                            "commas (default: every sample but the outgroup)")
                ->type_name("FILE|NAMES"));
  vcfOption(sites.add_option("--genes", vcf.genesPath, "With --vcf: a BED or GFF3 file of genes, with --gene")
                ->type_name("FILE"));
  vcfOption(sites.add_option("--gene", vcf.geneName, "With --vcf: the gene of --genes to use")->type_name("NAME"));
  vcfOption(sites
                .add_option("--feature", vcf.feature,
                            "With --genes in GFF3: the feature type that makes a gene (default: gene; CDS joins "
                            "the CDS pieces of one Parent)")
                ->type_name("TYPE"));
  vcfOption(sites
                .add_option("--min-qual", command.minQual,
                            "With --vcf: drop positions whose record's QUAL is below Q or missing")
                ->type_name("Q"));
  vcfOption(sites.add_flag("--pass-only", vcf.rules.passOnly,
                           "With --vcf: drop positions whose record's FILTER is neither PASS nor '.'"));
  vcfOption(
      sites.add_option("--mask", vcf.rules.maskPath, "With --vcf: a BED file of positions to drop")->type_name("BED"));
  vcfOption(sites.add_flag("--variants-only", vcf.rules.variantsOnly,
                           "With --vcf: the VCF lists only variable positions; count every unlisted position as "
                           "complete and invariant (this assumes every such position was called)"));
  sites.footer(std::string(kAlignmentRulesText) + "\n" + std::string(kVcfRulesText) +
               "\nExit status: 0 when the sites file is written, 2 when the input or an option is refused.");
}

// Sends the command to the alignment or the variant calls, refusing options
// that belong to the other.
int RunSites(SitesCommand& command, std::ostream& out, std::ostream& err) {
  const auto refuse = [&err](const std::string& message) {
    err << "halvorn sites: " << message << "\nRun 'halvorn sites --help' for every option.\n";
    return kUsageExitStatus;
  };
  SitesOptions& alignment = command.options;
  if (command.vcf.vcfPath.empty()) {
    if (alignment.source.path.empty()) return refuse("give the ALIGNMENT file, or --vcf FILE for variant calls");
    for (const CLI::Option* option : command.vcfOnly) {
      if (option->count() > 0) return refuse(option->get_name() + " needs --vcf FILE");
    }
    return RunSitesCommand(alignment, out, err);
  }
  if (!alignment.source.path.empty()) return refuse("give either an ALIGNMENT file or --vcf FILE, not both");
  if (!alignment.source.selection.ingroup.empty())
    return refuse("with --vcf, choose the ingroup with --ingroup-samples");
  VcfSitesOptions& vcf = command.vcf;
  vcf.samples.outgroup = alignment.source.selection.outgroup;
  vcf.region = alignment.source.selection.region;
  vcf.name = alignment.source.geneName;
  vcf.outputPath = alignment.outputPath;
  vcf.force = alignment.force;
  if (!command.minQual.empty()) {
    vcf.rules.minQual = ParseMinQual(command.minQual);
    if (!vcf.rules.minQual) return refuse("--min-qual " + command.minQual + " is not a number of 0 or more");
  }
  return RunVcfSitesCommand(vcf, out, err);
}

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
    return RunHalvorn(in, out, host.programPath, static_cast<std::uint32_t>(host.clockSeconds),
                      InteractiveOptions(host, err));
  }

  CLI::App app(
      "Halvorn tests whether the polymorphisms and fixed differences of one gene are spread along it more "
      "unevenly than chance allows.",
      "halvorn");
  app.set_version_flag("--version", std::string("halvorn ") + HalvornVersion());
  app.footer(Footer());
  TextOption interactiveSeed;
  AddText(app, interactiveSeed, "--seed", "S", std::string(kSeedHelp) + " (the interactive program)");
  TextOption interactiveThreads;
  AddText(app, interactiveThreads, "--threads", "N",
          "Threads the interactive program runs on, 1 to " + std::to_string(kMaxRunThreads) +
              " (default: every processor this process may use); never changes a result");
  CLI::App* run = app.add_subcommand("run", "Run one whole analysis with every answer given as an option");
  run->footer(
      "Exit status: 0 on success, 2 for a usage error, 217 when Halvorn stops on a failure, 128 + N when signal N "
      "stops it (the report then holds every section finished before the stop).");
  RunCommand command;
  DefineRun(*run, command);
  CLI::App* sites = app.add_subcommand(
      "sites", "Write the sites file of an aligned FASTA file or of one gene in a VCF, and say what it found");
  SitesCommand sitesCommand;
  DefineSites(*sites, sitesCommand);
  CLI::App* scan = app.add_subcommand("scan", "Run the analysis on every gene of a study: one table, with q-values");
  ScanCommandLine scanCommand;
  DefineScanCommand(*scan, scanCommand);
  CLI::App* merge = app.add_subcommand(
      "merge", "Join the shards of a scan (scan --shard K/N) into its table, JSON, page and figures");
  MergeCommandLine mergeCommand;
  DefineMergeCommand(*merge, mergeCommand);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help, out, err);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version, out, err);
  } catch (const CLI::ParseError& error) {
    std::vector<std::string> known = OptionNames(app);
    for (const CLI::App* subcommand : {run, sites, scan, merge}) {
      const std::vector<std::string> names = OptionNames(*subcommand);
      known.insert(known.end(), names.begin(), names.end());
    }
    const std::string name = run->parsed()     ? "halvorn run"
                             : sites->parsed() ? "halvorn sites"
                             : scan->parsed()  ? "halvorn scan"
                             : merge->parsed() ? "halvorn merge"
                                               : "halvorn";
    err << name << ": " << error.what() << DidYouMeanText(args, known) << '\n'
        << "Run '" << name << " --help' for every option.\n";
    return kUsageExitStatus;
  }

  if (sites->parsed()) {
    guarded.name = "halvorn sites";
    guarded.inputPath = sitesCommand.vcf.vcfPath.empty() ? sitesCommand.options.source.path : sitesCommand.vcf.vcfPath;
    sitesCommand.options.source.stop = host.stop;
    if (const auto size = sitesCommand.maxAlignmentSize.Value()) {
      try {
        sitesCommand.options.source.maxBytes = CheckByteSize("--max-alignment-size", *size);
      } catch (const UsageError& usage) {
        err << "halvorn sites: " << usage.what() << "\nRun 'halvorn sites --help' for every option.\n";
        return kUsageExitStatus;
      }
    }
    return RunSites(sitesCommand, out, err);
  }
  if (merge->parsed()) {
    std::vector<std::string> commandLine = {host.programPath};
    commandLine.insert(commandLine.end(), args.begin(), args.end());
    return RunMerge(mergeCommand, commandLine, out, err);
  }
  if (scan->parsed()) {
    std::vector<std::string> commandLine = {host.programPath};
    commandLine.insert(commandLine.end(), args.begin(), args.end());
    try {
      return ExecuteScan(scanCommand, commandLine, out, err, host);
    } catch (const UsageError& usage) {
      out.flush();
      err << "halvorn scan: " << usage.what() << "\nRun 'halvorn scan --help' for every option.\n";
      return kUsageExitStatus;
    } catch (const FailureStop& stop) {
      out.flush();
      err << "Halvorn stopped: " << stop.what() << '\n';
      return kFailureExitStatus;
    }
  }
  const bool inRun = run->parsed();
  try {
    if (!inRun) {
      const auto seedText = interactiveSeed.Value();
      const auto seed = seedText ? CheckSeed("--seed", *seedText) : static_cast<std::uint32_t>(host.clockSeconds);
      SessionOptions session = InteractiveOptions(host, err);
      if (const auto threadsText = interactiveThreads.Value())
        session.threads = CheckThreads("--threads", *threadsText);
      return RunHalvorn(in, out, host.programPath, seed, session);
    }
    RunOptionText text = command.Text();
    guarded.name = "halvorn run";
    guarded.inputPath = text.alignment ? *text.alignment : text.input.value_or("");
    // A --seed or --threads before "run" serves the run when none follows it.
    if (!text.seed) text.seed = interactiveSeed.Value();
    if (!text.threads) text.threads = interactiveThreads.Value();
    const RunOptions options = CheckRunOptions(text);
    std::vector<std::string> commandLine = {host.programPath};
    commandLine.insert(commandLine.end(), args.begin(), args.end());
    return ExecuteRun(options, commandLine, out, err, host);
  } catch (...) {
    out.flush();
    const CommandEnding ending = EndingOf(std::current_exception(), inRun ? "halvorn run" : "halvorn");
    err << ending.message;
    return ending.status;
  }
}

}  // namespace

int HalvornMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                const HostEnvironment& host) {
  GuardedCommand guarded{"halvorn", "", args.empty()};
  return GuardCommand(guarded, out, err, host.stop, [&] { return RunCommandLine(args, in, out, err, host, guarded); });
}

}  // namespace halvorn
