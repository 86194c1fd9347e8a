/*
 * Joins shard files into the outputs one unsharded run would write. RunMerge looks at the first
 * shard to choose a path: a run's shards go to MergeRunShards, a scan's are merged here. The scan
 * path goes through the options, the output plan, MergeScanShards, then the page plan and, if a
 * page or figures are wanted, ScanInputsAgain. Everything is rendered in memory before
 * WriteCompleteFiles is called, so a refusal at an earlier step leaves no output behind.
 * MergeSubcommand ties this to the parser through its one MergeCommandLine.
 */
#include "cli/merge_command.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/option_help.h"
#include "cli/run_merge.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/regular_file.h"
#include "common/shard.h"
#include "common/version.h"
#include "output/file_digest.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "records/scan_json.h"
#include "records/scan_shard.h"
#include "records/scan_table.h"
#include "scan/alignment_gene_source.h"
#include "scan/gene_analysis.h"
#include "scan/gene_outcome.h"
#include "scan/gene_source.h"
#include "scan/scan_pvalues.h"
#include "scan/scan_record.h"
#include "scan/vcf_gene_source.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"

namespace halvorn {
namespace {

constexpr const char* kMergeRules =
    "Each SHARD is the --json file of 'halvorn scan ... --shard K/N'. Every shard\n"
    "1 to N must be given once, in any order, and all must come from the same\n"
    "scan: the same version, seed, settings and inputs (SHA-256). The merge\n"
    "computes the q-values over all genes and writes the table and JSON file\n"
    "the scan run on one machine writes, byte for byte (the JSON's command_line\n"
    "is the merge's). Nothing is written when a shard is missing, given twice\n"
    "or from another scan.\n"
    "\n"
    "--html and --figures-dir write the page and figures of 'halvorn scan' with\n"
    "the same options. They show genes run again from their seeds, so the merge\n"
    "then reads the scan's inputs at the paths the shards name (run it from the\n"
    "folder the shards ran in) and refuses an input whose SHA-256 changed.\n"
    "\n"
    "Shards of one run ('halvorn run --streams independent --shard K/N --json\n"
    "PATH') are merged the same way into the run's report (--output, required\n"
    "then), --table, --json and --html: the bytes 'halvorn run' writes with\n"
    "the same seed (the JSON's provenance is the merge's, and left out when the\n"
    "shards have none).\n"
    "\n"
    "Exit status: 0 when the outputs are written, 2 for a usage error or a\n"
    "refused set of shards, 217 on a failure.";

// Used both for a digest that differs and for a gene list that no longer matches the shards.
std::string Changed(const std::string& path) {
  return "the scan's input " + path +
         " is not the file the shards read (its SHA-256 differs, or it cannot be read); the page and figures run "
         "genes again from the inputs, so merge where the shards' inputs are, unchanged";
}

// The scan's genes, read again from the inputs the shards name for the
// page's and figures' second runs; throws UsageError when an input is not
// the file the shards read.
std::unique_ptr<GeneSource> ScanInputsAgain(const ScanRecord& record, std::ostream& err) {
  std::vector<GeneEntry> entries;
  entries.reserve(record.inputs.size());
  // The order of record.inputs is kept, because a gene is later loaded by its index in it.
  for (const ScanInput& input : record.inputs) entries.push_back(input.entry);
  if (!record.vcf) {
    for (const ScanInput& input : record.inputs) {
      if (FileSha256(input.entry.source) != input.sha256) throw UsageError(Changed(input.entry.source));
    }
    return std::make_unique<AlignmentGeneSource>(std::move(entries), record.rules);
  }
  const ScanVcfInputs& vcf = *record.vcf;
  // The selection and filters come from the shards' record and none from the merge's command line,
  // so that the second read can pick the same genes and sites as the scan.
  VcfScanRequest options;
  options.vcf = vcf.vcf;
  options.genes = vcf.genes;
  options.feature = vcf.feature;
  options.ingroupSamples = vcf.ingroupSamples;
  options.minQual = vcf.minQual;
  options.passOnly = vcf.passOnly;
  options.mask = vcf.mask;
  options.variantsOnly = vcf.variantsOnly;
  for (const auto& [path, sha256] : {std::pair{vcf.vcf, vcf.vcfSha256}, std::pair{vcf.genes, vcf.genesSha256},
                                     std::pair{vcf.mask, vcf.maskSha256}}) {
    if (FileSha256(path) != sha256) throw UsageError(Changed(path));
  }
  auto source = std::make_unique<VcfGeneSource>(options, record.rules.outgroup);
  // Counts are compared first, so the loop below can index both lists. Names and sources must then
  // agree position by position: the same genes in another order would make index 3 load a
  // different gene from the one the record holds there.
  if (source->Entries().size() != entries.size()) throw UsageError(Changed(vcf.genes));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (source->Entries()[i].name != entries[i].name || source->Entries()[i].source != entries[i].source) {
      throw UsageError(Changed(vcf.genes));
    }
  }
  source->Read(err);
  return source;
}

// Whether the first shard is a run's shard; a file that cannot be read is
// left to the scan's checks, which name it.
bool RunShardsGiven(const MergeCommandLine& command) {
  // Only the first shard decides, so a mixed set is left for the chosen merge to deal with. No
  // shards counts as a scan, which lets RunMerge report the missing files.
  if (command.shards.empty()) return false;
  // Checked before opening: opening a named pipe can block, and bytes read from a pipe here would
  // be gone when the merge reads the shard again.
  if (const auto kind = NotRegularFile(command.shards.front())) {
    throw BadValue("SHARD", command.shards.front(), "a shard file, not " + *kind);
  }
  std::ifstream in(command.shards.front(), std::ios::in | std::ios::binary);
  if (!in.is_open()) return false;
  std::ostringstream whole;
  whole << in.rdbuf();
  return IsRunShardText(whole.str());
}

}  // namespace

int RunMerge(const MergeCommandLine& command, const std::vector<std::string>& commandLine, std::ostream& out,
             std::ostream& err, const HostEnvironment& host) {
  if (RunShardsGiven(command)) {
    if (!command.page.figuresDir.empty()) {
      throw UsageError(
          "--figures-dir draws a scan's figures; a run's shards give --output, --table, --json and --html");
    }
    return MergeRunShards(command.shards,
                          {command.output, command.table, command.json, command.page.html, command.force}, commandLine,
                          out, err, host);
  }
  // From here on the shards are taken for a scan's, which has no report to write.
  if (!command.output.empty()) {
    throw UsageError(
        "--output writes the report of a run's shards ('halvorn run --shard K/N'); a scan's merge "
        "writes --table, --json, --html and --figures-dir");
  }
  if (command.table.empty() && command.json.empty() && command.page.html.empty() && command.page.figuresDir.empty()) {
    throw UsageError(
        "give --table PATH, --json PATH, --html PATH or --figures-dir DIR: the merge needs somewhere to write the "
        "scan");
  }
  OutputPlan plan(command.force);
  for (const std::string& path : command.shards) plan.AddInput("SHARD", path, "one of the shards");
  std::optional<PlannedOutput> tableOutput, jsonOutput;
  if (!command.table.empty()) tableOutput = plan.Add("--table", command.table);
  if (!command.json.empty()) jsonOutput = plan.Add("--json", command.json);
  // The parser does not require SHARD, so an empty list is caught here, before MergeScanShards.
  if (command.shards.empty()) throw UsageError("give the shard files: halvorn merge SHARD.json... --table PATH");

  const ScanRecord record = MergeScanShards(command.shards, commandLine);
  // The page and figures are planned once the shards name the genes, and
  // their inputs checked, before anything is written.
  std::vector<std::string> geneNames;
  geneNames.reserve(record.inputs.size());
  for (const ScanInput& input : record.inputs) geneNames.push_back(input.entry.name);
  // exceedances is above 0 for a sequential scan, whose tests stop at differing replicate counts;
  // its table and JSON can still be merged.
  if (record.settings.exceedances > 0 && (!command.page.html.empty() || !command.page.figuresDir.empty())) {
    throw UsageError(kAdaptivePageRefusal);
  }
  const ScanPagePlan page = PlanScanPage(command.page, geneNames, plan, plan);
  // Stays null unless a page or figures are wanted; the callback below, which dereferences it, is
  // built under the same condition.
  std::unique_ptr<GeneSource> source;
  if (page.Wanted()) source = ScanInputsAgain(record, err);

  // Every output is rendered before any is written, and written all or none.
  const std::string tableText = ScanTableText(record);
  std::vector<RenderedOutput> outputs;
  // The table text is made even without --table, because the page outputs take it too.
  if (tableOutput) outputs.push_back({*tableOutput, tableText});
  if (jsonOutput) outputs.push_back({*jsonOutput, ScanJsonText(record)});
  if (page.Wanted()) {
    // Each gene asked for is loaded by its index and analysed again with the record's settings,
    // seed included. The callback holds references to source and record, so both must outlive the
    // rendering. The merge has no --threads option, hence the default count.
    const ScanRerun rerun{[&](std::size_t index, RunObserver& observer) {
                            return AnalyseGene(index, source->Load(index), record.settings, observer);
                          },
                          DefaultThreadCount(), host.stop};
    std::vector<RenderedOutput> files = RenderScanPageOutputs(record, tableText, page, rerun);
    outputs.insert(outputs.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  }
  // One call takes every output; the summary line after it is reached only if it did not throw.
  WriteCompleteFiles(outputs);
  out << "Halvorn " << HalvornVersion() << " merge: " << command.shards.size() << " shards, " << record.genes.size()
      << " genes, seed " << record.settings.seed << '\n';
  out.flush();
  return 0;
}

// The options write straight into command, so it must outlive the parse. SHARD is a positional
// list that takes any number of files.
void DefineMergeCommand(CLI::App& merge, MergeCommandLine& command) {
  merge.add_option("SHARD", command.shards,
                   "The shard files of one scan or one run (scan or run ... --shard K/N --json PATH)");
  merge
      .add_option("--output", command.output,
                  "Run shards only: write the run's report here, as 'halvorn run --output' writes it")
      ->type_name("PATH");
  merge.add_option("--table", command.table, "Write the whole scan's table here, as 'halvorn scan --table' writes it")
      ->type_name("PATH");
  merge.add_option("--json", command.json, "Write the whole scan as JSON here, as 'halvorn scan --json' writes it")
      ->type_name("PATH");
  DefineScanPageOptions(merge, command.page);
  merge.add_flag("--force", command.force, "Replace existing outputs");
  merge.footer(kMergeRules);
}

namespace {

// Define binds the parser to command_ and Execute reads what the parse left there, so both have to
// be called on the same object, with the parse between them.
class MergeSubcommand final : public Subcommand {
 public:
  const char* Name() const override { return "merge"; }
  const char* Summary() const override {
    return "Join the shards of a scan or a run (--shard K/N) into its table, JSON, report, page and figures";
  }
  void Define(CLI::App& app) override { DefineMergeCommand(app, command_); }
  int Execute(CommandContext& context) override {
    return RunMerge(command_, context.commandLine, context.out, context.err, context.host);
  }

 private:
  MergeCommandLine command_;
};

}  // namespace

std::unique_ptr<Subcommand> MakeMergeSubcommand() { return std::make_unique<MergeSubcommand>(); }

}  // namespace halvorn
