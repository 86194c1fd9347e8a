/*
 * Turns a parsed `halvorn sites` command line into one of two pipelines, an alignment or variant
 * calls, which share their last step. CLI11 writes the parsed values straight into the option
 * struct that the subcommand object owns; Execute then adds the stop source and the size limit,
 * and RunSites checks the combination and copies the shared options across for variant calls.
 * Either pipeline builds the complete sites text in memory before DeliverSitesFile writes it.
 * RunSitesCommand turns its own errors into a message and an exit status, while a refused option
 * combination leaves Execute as an exception.
 */
#include "cli/sites_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment_rules.h"
#include "cli/byte_size.h"
#include "cli/command_guard.h"
#include "cli/host_environment.h"
#include "cli/option_help.h"
#include "cli/subcommand.h"
#include "cli/vcf_sites_command.h"
#include "common/errors.h"
#include "common/stop_source.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "variants/vcf_gene_sites.h"
#include "variants/vcf_rules.h"

namespace halvorn {

// The presence of `output` alone picks the branch; `outputPath` serves only for the text shown, so
// the two must name the same file. A failed write to standard output is reported here and returned
// as a status, while an exception from writing the planned file goes to the caller's catch.
int DeliverSitesFile(const std::optional<PlannedOutput>& output, const std::string& outputPath,
                     const std::string& sitesText, const std::string& summary, const std::string& defaultPath,
                     const SiteClassification& classification, std::ostream& out, std::ostream& err) {
  if (!output) {
    // Cleared first, so that a nonzero value afterwards belongs to this write and not to some
    // earlier call. A stream may fail without setting it, so the message below leaves the reason
    // out when it is still 0.
    errno = 0;
    // The flush pushes buffered bytes out now; without it a full disk could go unnoticed until
    // after the summary had reported success.
    out << sitesText << std::flush;
    if (!out) {
      // Copied before anything goes to `err`, since that output may itself change errno.
      const int error = errno;
      err << "halvorn sites: cannot write the sites file to standard output"
          << (error != 0 ? ": " + std::string(std::strerror(error)) : std::string())
          << " (a full disk or a closed pipe)\n"
          << std::flush;
      return kFailureExitStatus;
    }
    // Standard output holds the sites file here, so even the success text goes to `err`. The file
    // has no name yet, so the command shown uses the default path as a suggestion.
    err << summary << "Sites file: written to standard output\n"
        << "Saved as " << defaultPath << ", analyse it with:\n"
        << RunCommandText(defaultPath, classification) << std::flush;
  } else {
    // Comes before the summary, so a write that throws never leaves a summary naming a file that
    // was not written.
    WriteCompleteFile(*output, sitesText);
    out << summary << "Sites file: " << outputPath << "\n"
        << "Analyse it with:\n"
        << RunCommandText(outputPath, classification) << std::flush;
  }
  return 0;
}

int RunSitesCommand(const SitesOptions& options, std::ostream& out, std::ostream& err) {
  try {
    std::optional<PlannedOutput> output;
    if (!options.outputPath.empty()) {
      OutputPlan plan(options.force);
      // The input is registered before the output is added, so the plan already knows the
      // alignment when it checks the output path.
      plan.AddInput("ALIGNMENT", options.source.path, "the alignment file");
      output = plan.Add("--output", options.outputPath);
    }
    const AlignmentSites sites = MakeAlignmentSites(options.source);
    // Built ahead of the stop check, so that little more than the delivery itself remains after
    // it.
    const std::string summary = SummaryText(options.source.path, sites);
    // The last moment a stop leaves every file as it was.
    ThrowIfStopRequested(options.source.stop);
    return DeliverSitesFile(output, options.outputPath, sites.sitesText, summary, DefaultSitesPath(options.source.path),
                            sites.classification, out, err);
  } catch (...) {
    // Must run inside the handler, where std::current_exception still refers to the error being
    // handled.
    const CommandEnding ending = EndingOf(std::current_exception(), "halvorn sites");
    err << ending.message << std::flush;
    return ending.status;
  }
}

namespace {

// `halvorn sites ALIGNMENT --outgroup NAME ...` or `halvorn sites --vcf FILE
// --outgroup SAMPLE ...`, bound to the options the alignment and variants
// libraries take.
struct SitesCommandLine {
  // Also receives the options both sources share (outgroup, region, name, output, force),
  // whichever source is chosen.
  SitesOptions options;
  // Kept as text until Execute checks it; unset means the source keeps its own default limit.
  std::optional<std::string> maxAlignmentSize;
  VcfSitesOptions vcf;
  // Filled while the options are defined, so RunSites can refuse them without a second list of
  // names. The CLI::App owns the options, so these pointers are good only as long as it lives.
  std::vector<CLI::Option*> vcfOnly;
  // Kept as text so that ParseMinQual decides what counts as a number; empty means no limit was
  // asked for.
  std::string minQual;
};

// CLI11 keeps references to the bound variables and fills them during the parse, so `command` must
// stay at the same address until then.
void DefineSites(CLI::App& sites, SitesCommandLine& command) {
  // Not marked required, because --vcf can take its place; RunSites checks that exactly one of
  // them is given.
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
  // Every option that needs --vcf has to pass through here; one added directly would be accepted
  // with an alignment and have no effect.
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

// Sends the command to the alignment or the variant calls, refusing (a
// UsageError) options that belong to the other.
int RunSites(SitesCommandLine& command, std::ostream& out, std::ostream& err) {
  SitesOptions& alignment = command.options;
  // The source is chosen by whether the path is empty, not by whether the option was typed.
  if (command.vcf.vcfPath.empty()) {
    if (alignment.source.path.empty()) throw UsageError("give the ALIGNMENT file, or --vcf FILE for variant calls");
    // The count shows that an option was typed, even with its default value, so `sites a.fa
    // --feature gene` is refused as well.
    for (const CLI::Option* option : command.vcfOnly) {
      if (option->count() > 0) throw UsageError(option->get_name() + " needs --vcf FILE");
    }
    return RunSitesCommand(alignment, out, err);
  }
  if (!alignment.source.path.empty()) throw UsageError("give either an ALIGNMENT file or --vcf FILE, not both");
  // Refused instead of ignored, because dropping the choice would quietly analyse every sample but
  // the outgroup.
  if (!alignment.source.selection.ingroup.empty())
    throw UsageError("with --vcf, choose the ingroup with --ingroup-samples");
  VcfSitesOptions& vcf = command.vcf;
  // The shared options were parsed into the alignment's struct; one left out of this copy would
  // have no effect with --vcf.
  vcf.samples.outgroup = alignment.source.selection.outgroup;
  vcf.region = alignment.source.selection.region;
  vcf.name = alignment.source.geneName;
  vcf.outputPath = alignment.outputPath;
  vcf.force = alignment.force;
  // Checked before the VCF is opened, so a value such as "30x" or "-1" is refused at once.
  if (!command.minQual.empty()) {
    vcf.rules.minQual = ParseMinQual(command.minQual);
    if (!vcf.rules.minQual) throw UsageError("--min-qual " + command.minQual + " is not a number of 0 or more");
  }
  return RunVcfSitesCommand(vcf, out, err);
}

// Define binds options to addresses inside `command_`, so the object has to live from Define
// through Execute. The base class forbids copying and moving, which keeps those addresses valid.
class SitesSubcommand final : public Subcommand {
 public:
  const char* Name() const override { return "sites"; }
  const char* Summary() const override {
    return "Write the sites file of an aligned FASTA file or of one gene in a VCF, and say what it found";
  }
  void Define(CLI::App& app) override { DefineSites(app, command_); }

  int Execute(CommandContext& context) override {
    SitesCommandLine& command = command_;
    // Set before any work starts, so that a failure during the run can already be tied to the file
    // in use.
    context.guarded.inputPath = command.vcf.vcfPath.empty() ? command.options.source.path : command.vcf.vcfPath;
    command.options.source.stop = context.host.stop;
    if (command.maxAlignmentSize) {
      command.options.source.maxBytes = CheckByteSize("--max-alignment-size", *command.maxAlignmentSize);
    }
    return RunSites(command, context.out, context.err);
  }

 private:
  SitesCommandLine command_;
};

}  // namespace

std::unique_ptr<Subcommand> MakeSitesSubcommand() { return std::make_unique<SitesSubcommand>(); }

}  // namespace halvorn
