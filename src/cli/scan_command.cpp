/*
 * Runs the analysis over many genes, from the command line to the written outputs.
 * DefineScanCommand binds the options to a ScanCommandLine and must come first, because the later
 * checks ask the stored option handles whether they were given. ExecuteScan then has PlanScan
 * check the settings, list the genes and plan the outputs, and passes the plan, the journal and an
 * observer to RunScan. The journal keeps finished genes until the outputs are written, so it is
 * removed after them, and an interrupted scan leaves it behind for a later resume.
 */
#include "cli/scan_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "alignment/alignment_sites.h"
#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "cli/option_help.h"
#include "cli/run_options.h"
#include "cli/scan_progress.h"
#include "cli/subcommand.h"
#include "common/answer_ranges.h"
#include "common/answer_reader.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/file_identity.h"
#include "common/output_file.h"
#include "common/regular_file.h"
#include "common/run_parameters.h"
#include "common/shard.h"
#include "common/stop_source.h"
#include "common/version.h"
#include "output/file_digest.h"
#include "output/output_plan.h"
#include "output/output_writer.h"
#include "records/number_text.h"
#include "records/scan_journal_file.h"
#include "records/scan_json.h"
#include "records/scan_shard.h"
#include "records/scan_table.h"
#include "report/run_driver.h"
#include "results/gene_result.h"
#include "scan/alignment_gene_source.h"
#include "scan/gene_analysis.h"
#include "scan/gene_list.h"
#include "scan/gene_outcome.h"
#include "scan/gene_source.h"
#include "scan/scan_divergence.h"
#include "scan/scan_pvalues.h"
#include "scan/scan_record.h"
#include "scan/scan_run.h"
#include "scan/vcf_gene_source.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/null_model.h"
#include "sim/size_history.h"

namespace halvorn {
namespace {

namespace fs = std::filesystem;

// Shown as the footer of the command's help, so it has to change together with the rules it
// states. In numbers: k = 3 of B = 999 gives P = 4 / 1000 = 0.004; an adaptive test that reaches H
// = 10 at replicate 400 gives 10 / 400 = 0.025; and 100 testable genes need B of at least 1999
// before a lone gene can reach q <= 0.05.
constexpr const char* kScanRules =
    "P-values. For each gene, recombination parameter and test, P = (k + 1) / (B + 1),\n"
    "with k the replicates at least as extreme as the data out of B (the table\n"
    "gives k and B in their own columns), so no P-value is 0. A gene's P-value for\n"
    "a test (p_max_g, p_runs, p_ks, p_avg_g) is the largest over the recombination\n"
    "parameters: the conservative one. Its q-value is Benjamini-Hochberg's, per\n"
    "test, over the genes that have that P-value: with the m P-values sorted,\n"
    "p(1) <= ... <= p(m), q(i) is the smallest m p(j) / j over j >= i, at most 1.\n"
    "\n"
    "Adaptive replicates. With --adaptive, --replicates N is a cap: each test of a\n"
    "gene and parameter stops at the replicate L that brings its count k to H\n"
    "(--exceedances), and its P is H / L; a test that never gets there has\n"
    "(k + 1) / (N + 1). The b columns give the replicates each test used. With a\n"
    "fixed B no gene alone can reach q <= 0.05 unless B + 1 >= 20 m (m testable\n"
    "genes): the scan warns when that fails.\n"
    "\n"
    "FDR-aware stopping. With --adaptive --fdr Q a test also stops once it is\n"
    "decided for Benjamini-Hochberg at level Q, after Gandy and Hahn's MMCTest\n"
    "(Scand J Stat 2014, 2016): at checkpoints of 100, 200, 400, ... replicates\n"
    "per parameter (then the cap), the same for every gene, each P-value gets\n"
    "Clopper-Pearson bounds (a gene's the largest over its parameters), and\n"
    "Benjamini-Hochberg at level Q on the upper bounds and on the lower bounds\n"
    "classes each gene and test: rejected (rejected even on its upper bound),\n"
    "not_rejected (not even on its lower bound) or undecided, which draws on.\n"
    "The chance that any decision differs from Benjamini-Hochberg's on the exact\n"
    "P-values is at most 0.01, shared by every bound and checkpoint. The columns\n"
    "fdr_max_g, fdr_runs, fdr_ks and fdr_avg_g, appended to the table, give the\n"
    "decisions; p and q are computed as without --fdr from the replicates drawn.\n"
    "--fdr decides over all genes at once: it takes no --shard and no\n"
    "--reports-dir, and --resume runs the scan again from its start (the same\n"
    "outputs as an uninterrupted scan).\n"
    "\n"
    "Null model. The coalescent model by default (--null-model classic for the\n"
    "interactive program's). Under the coalescent model every gene is simulated\n"
    "with one divergence time: --divergence-time T, or else one estimate pooled\n"
    "over all the testable genes, made from each gene's n, P and F before any\n"
    "replicate runs, printed on standard error and given in the table's\n"
    "divergence_time column and the JSON's divergence_estimate. Under the classic\n"
    "model without --divergence-time each gene uses its own estimate.\n"
    "\n"
    "Seeds. Gene g's replicates come from one stream seeded by the 32-bit word\n"
    "std::seed_seq{S, lo, hi} generates, where S is the scan's seed and lo and hi\n"
    "are the low and high halves of the 64-bit FNV-1a hash of g's name. The table's\n"
    "seed column gives it: 'halvorn run --alignment FILE --outgroup NAME --seed\n"
    "SEED --null-model MODEL --divergence-time T' with the table's null_model and\n"
    "divergence_time (no --divergence-time for a classic scan without one) and the\n"
    "same recombination parameters and replicates gives the same P-values. The order of the inputs, the other genes "
    "and --threads change\n"
    "nothing.\n"
    "\n"
    "Genes. Each gene is one alignment, its sequences chosen by --outgroup or\n"
    "--outgroup-match and --ingroup-match, its columns classed by the rules of\n"
    "'halvorn sites --help'; the run's --sequences is the ingroup count and\n"
    "--length the complete columns. A gene that cannot be tested (an unreadable\n"
    "file, a missing outgroup, too few or too many ingroup sequences, no\n"
    "polymorphism, no fixed difference, too short or too long, too many variable\n"
    "sites, a per-site recombination rate giving a parameter above 500) gets a\n"
    "row whose 'skipped' column says why.\n"
    "\n"
    "Places. The table's last columns, chrom, start and end, give each gene's\n"
    "place on the genome, 1-based with both ends included: from the gene file\n"
    "of a VCF scan; for alignments from the alignment list's optional third to\n"
    "fifth fields, or from --genes BED|GFF3, the row with the gene's name; empty\n"
    "for a gene without one. The genome figures lay the genes\n"
    "along the chromosomes when they have places, in input order otherwise.\n"
    "\n"
    "Journal. Every finished gene is added at once to TABLE.journal (or\n"
    "JSON.journal without --table). After a stop, the same command with --resume\n"
    "checks the settings and inputs (SHA-256) against the journal, skips the\n"
    "finished genes and writes the table an uninterrupted scan writes; the\n"
    "journal is removed when the scan is complete.\n"
    "\n"
    "Exit status: 0 when the table is written (skipped genes included), 2 for a\n"
    "usage error, 217 on a failure, and also when no gene can be tested (most\n"
    "often a selection that names no sequence: the message names it and the\n"
    "closest sequence names of the first file; nothing is written), 128 + N\n"
    "when signal N stops the scan.";

// Makes a gene's name usable as one file name inside the reports folder, so that it cannot lead
// into another folder. Different genes can end up alike: "a/b" and "a_b" both give "a_b". PlanScan
// therefore looks for duplicates after this step, not before.
std::string SafeFileName(const std::string& gene) {
  std::string name = gene;
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name == "." || name == "..") name = "_" + name;
  return name;
}

// The genes of the inputs, in input order: each path as given, a folder's alignments sorted by name in its place.
std::vector<GeneEntry> GeneList(const ScanCommandLine& command) {
  // The order of this list carries meaning beyond the rows of the table. A shard takes genes by
  // their position in it, so all shards of one scan need the same inputs in the same order.
  std::vector<GeneEntry> genes;
  for (const std::string& input : command.inputs) {
    std::error_code error;
    if (fs::is_directory(input, error)) {
      std::vector<std::string> names;
      for (const auto& item : fs::directory_iterator(input, error)) {
        const std::string name = item.path().filename().string();
        if (IsAlignmentFileName(name) && !item.is_directory(error)) names.push_back(name);
      }
      if (error) throw BadValue("ALIGNMENT", input, "a folder that can be read (" + error.message() + ")");
      // A directory is iterated in no specified order. Sorting the names gives the same gene
      // order, and so the same shards, on every machine.
      std::sort(names.begin(), names.end());
      // A folder without alignments is refused and does not just add nothing, since it is more
      // likely a mistyped path than an intended input.
      if (names.empty()) {
        throw BadValue("ALIGNMENT", input, "a folder holding alignments (*.fa, *.fasta, *.fas, each also .gz)");
      }
      for (const std::string& name : names) {
        const std::string path = (fs::path(input) / name).string();
        genes.push_back({DefaultGeneName(path), path});
      }
    } else {
      // A path that does not exist also arrives here, because is_directory is false for it, and
      // gets its own message before the test for special files.
      if (!fs::exists(input, error)) throw BadValue("ALIGNMENT", input, "an alignment file or folder that exists");
      if (const auto kind = NotRegularFile(input)) {
        throw BadValue("ALIGNMENT", input, "an alignment file or folder, not " + *kind);
      }
      genes.push_back({DefaultGeneName(input), input});
    }
  }
  if (!command.alignmentList.empty()) {
    if (const auto kind = NotRegularFile(command.alignmentList)) {
      throw BadValue("--alignment-list", command.alignmentList, "a regular file, not " + *kind);
    }
    std::ifstream in(command.alignmentList, std::ios::in | std::ios::binary);
    if (!in.is_open()) throw BadValue("--alignment-list", command.alignmentList, "a file that can be read");
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::string problem;
    // The parser reports failure through `problem`, and an empty text means success. The list must
    // not be used before that has been tested.
    std::vector<GeneEntry> listed = ParseAlignmentList(text, &DefaultGeneName, problem);
    if (!problem.empty()) {
      throw UsageError(
          "--alignment-list " + command.alignmentList + ": " + problem +
          "; it takes one path a line, optionally a tab and the gene's name, optionally then its chromosome, "
          "start and end (tab-separated, 1-based, both included)");
    }
    // Every listed path is looked at now, so a wrong line is refused before any gene runs. Unlike
    // an ALIGNMENT argument, an entry that names a folder is not expanded into the files it holds.
    for (const GeneEntry& entry : listed) {
      std::error_code error;
      if (!fs::exists(entry.source, error)) {
        throw UsageError("--alignment-list " + command.alignmentList + " names " + entry.source +
                         ", which does not exist; it takes paths of alignment files");
      }
      if (const auto kind = NotRegularFile(entry.source)) {
        throw UsageError("--alignment-list " + command.alignmentList + " names " + entry.source + ", which is " +
                         *kind + "; it takes paths of alignment files");
      }
    }
    genes.insert(genes.end(), listed.begin(), listed.end());
  }
  if (genes.empty()) {
    throw UsageError("no genes to scan; give alignments (files or folders) or --alignment-list FILE");
  }
  // Names are checked on the joined list, since a name from the arguments can clash with one from
  // the alignment list.
  if (const auto problem = GeneNameProblem(genes)) throw UsageError(*problem);
  return genes;
}

// Fills a RunOptionText from the scan's options and passes it through CheckRunOptions, so that
// shared options keep one set of ranges and messages. What is particular to a scan is checked
// around that call. `rules` and `threads` are results as well: rules is filled as the checks
// proceed, so after a throw it may be partly set.
ScanSettings CheckSettings(const ScanCommandLine& command, SequenceRules& rules, int& threads) {
  // Equal means both empty or both given, and either is refused. MakeVcfSource relies on this: an
  // empty --outgroup there implies that --outgroup-match was used.
  if (command.outgroup.empty() == command.outgroupMatch.empty()) {
    throw UsageError("give exactly one of --outgroup NAME and --outgroup-match TEXT");
  }
  rules.outgroup = command.outgroup;
  rules.outgroupMatch = command.outgroupMatch;
  rules.ingroupMatch = command.ingroupMatch;
  if (command.outgroupAll && command.outgroupMatch.empty()) {
    throw UsageError(
        "--outgroup-all takes every sequence whose name contains --outgroup-match TEXT as the "
        "outgroup; give --outgroup-match TEXT in place of --outgroup NAME");
  }
  rules.outgroupAll = command.outgroupAll;
  // The count says whether the option was typed at all. Testing the text for emptiness would take
  // an option given with an empty value for one left out.
  const bool list = command.recombinationOption->count() > 0;
  const bool perSite = command.perSiteOption->count() > 0;
  if (list == perSite) {
    throw UsageError("give exactly one of --recombination R1,R2,... and --recombination-per-site r");
  }
  // The shared values are checked by `halvorn run`'s rules and messages.
  RunOptionText text;
  // Placeholders for options that CheckRunOptions requires of a single run but a scan has in
  // another form. Giving an alignment also lets --sequences and --length be absent. The checked
  // paths and names are not copied into the settings below.
  text.alignment = text.outgroup = text.output = "-";
  // With a rate per site the list only has to pass the check. Its "0" is not used, because the
  // branch below reads the rate instead.
  text.recombination = list ? command.recombination : "0";
  // An empty text is left unset, so CheckRunOptions reports --replicates as missing and not as a
  // bad number.
  if (!command.replicates.empty()) text.replicates = command.replicates;
  text.adaptive = command.adaptive;
  if (!command.exceedances.empty()) text.exceedances = command.exceedances;
  if (command.seedOption->count() > 0) text.seed = command.seed;
  if (command.threadsOption->count() > 0) text.threads = command.threads;
  if (!command.nullModel.empty()) text.nullModel = command.nullModel;
  if (!command.divergenceTime.empty()) text.divergenceTime = command.divergenceTime;
  if (!command.demography.empty()) {
    text.demography = command.demography;
    // CheckRunOptions starts from the classic model and would refuse a demography under it,
    // whereas a scan starts from the coalescent one. The scan's default has to be spelled out
    // here. A typed "classic" is kept and still refused.
    if (!text.nullModel) text.nullModel = "coalescent";
  }
  if (!command.ingroupDeme.empty()) text.ingroupDeme = command.ingroupDeme;
  if (!command.outgroupDeme.empty()) text.outgroupDeme = command.outgroupDeme;
  const RunOptions checked = CheckRunOptions(text);
  ScanSettings settings;
  settings.replicates = checked.parameters.NumReps;
  settings.exceedances = checked.exceedances;
  if (list) {
    // RecombArray is filled from slot 1, hence the inclusive loop. The vector in the settings
    // starts at 0.
    for (int r = 1; r <= checked.parameters.NumRecomb; ++r) {
      settings.recombination.push_back(checked.parameters.RecombArray[static_cast<std::size_t>(r)]);
    }
  } else {
    const auto rate = ParseRealNumber(command.recombinationPerSite);
    // Written as negated comparisons so that NaN, for which every comparison is false, is refused
    // as well. The bound here is on the rate alone; the parameter also depends on a gene's length.
    // A rate of 0.01 over 2000 complete columns gives 20.
    if (!rate || !(*rate >= 0.0) || !(*rate <= static_cast<double>(kMaxRecombParameter))) {
      throw BadValue("--recombination-per-site", command.recombinationPerSite,
                     "a rate per site from 0 to " + std::to_string(kMaxRecombParameter) +
                         " (each gene's parameter, the rate times its length, must be at most " +
                         std::to_string(kMaxRecombParameter) + ")");
    }
    settings.recombinationPerSite = *rate;
  }
  // The 0 is temporary when no --seed was given: PlanScan replaces it with the journal's seed or a
  // fresh one. Code that runs before that point must not use it.
  settings.seed = checked.seed.value_or(0);
  // The scan's model is the coalescent one unless asked.
  settings.model = command.nullModel.empty() ? NullModel::kCoalescent : checked.nullModel;
  // Tested here because --outgroup-all is not passed on to CheckRunOptions, which would judge it
  // by the classic default. It has to follow the choice of the scan's own model.
  if (command.outgroupAll && settings.model != NullModel::kCoalescent) {
    throw UsageError(
        "--outgroup-all takes the coalescent null model: the classic model simulates one outgroup lineage and "
        "cannot match a whole outgroup sample; leave out --null-model classic");
  }
  settings.divergenceTime = checked.divergenceTime;
  if (checked.demography) {
    // The record is shared and constant, so copies of the settings refer to one demography. Its
    // split time becomes the divergence time. No typed value is lost by that, since
    // CheckRunOptions refuses --divergence-time beside --demography.
    settings.demography = std::make_shared<const DemographyRecord>(*checked.demography);
    settings.divergenceTime = checked.demography->history.splitTime;
  }
  // 0 means that no --threads was given, as the smallest number accepted is 1.
  threads = checked.threads > 0 ? checked.threads : DefaultThreadCount();
  if (!command.fdr.empty()) {
    if (!command.adaptive) {
      throw UsageError("--fdr stops the tests that --adaptive draws replicates for; give --adaptive too");
    }
    const auto level = ParseRealNumber(command.fdr);
    // Both ends are excluded, so 0 and 1 are refused. The negated form refuses NaN too.
    if (!level || !(*level > 0.0) || !(*level < 1.0)) {
      throw BadValue("--fdr", command.fdr, "a false discovery rate Q with 0 < Q < 1, such as 0.05");
    }
    settings.fdr = *level;
  }
  return settings;
}

// The report `halvorn run` writes for the gene, with no graph; written
// under a temporary name and renamed, so a report is whole or absent.
void WriteGeneReport(const std::string& path, const GeneResult& result, const ScanSettings& settings) {
  // The temporary name lies in the same folder as the report, which keeps the final rename within
  // one file system.
  const std::string part = path + ".part";
  // The part file is this scan's own: whatever is there (a leftover, a
  // link planted to a file elsewhere) is removed, never written through,
  // and a part that fails is removed too.
  ::unlink(part.c_str());
  // Covers everything from creating the file to closing it. On an exception the part is removed
  // and the same exception passed on, so a failed gene report leaves no half-written file under
  // either name.
  try {
    OutputFile report;
    report.Create(part);
    WriteObservedSection(result, report);
    // The line `halvorn run --null-model coalescent --divergence-time T` writes.
    if (settings.demography) {
      report.Write(DemographyReportLines(*settings.demography));
    } else if (settings.model == NullModel::kCoalescent && settings.divergenceTime) {
      report.Write(NullModelReportLine(settings.model, *settings.divergenceTime, true));
    }
    BeginRunReport(result.settings, result.observed, result.statistics, report);
    // FinishRunReport also writes to a console and could read from one. Here it gets an empty
    // input and a stream that is thrown away, so the terminal shows nothing for each gene.
    std::istringstream noAnswers;
    std::ostringstream discarded;
    Console summary(noAnswers, discarded, false);
    FinishRunReport(result, summary, report);
    report.FinishSection();
    report.Close();
  } catch (...) {
    ::unlink(part.c_str());
    throw;
  }
  // Comes after Close, so the final name appears only on a finished file. A rename replaces a
  // report already there in one step, and a reader sees either the old or the new one.
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    throw FailureStop("the report " + path + " could not be put in place");
  }
}

// The skip reasons with their counts, "7 missing outgroup, 2 no polymorphism"; `skipped` counts them all.
std::string SkipReasons(const std::vector<GeneOutcome>& genes, std::size_t& skipped) {
  // The map sorts by reason, so the text does not depend on the order of the genes. One "missing
  // outgroup" after two "no polymorphism" still reads "1 missing outgroup, 2 no polymorphism".
  std::map<std::string, std::size_t> reasons;
  for (const GeneOutcome& gene : genes) {
    if (!gene.Tested()) ++reasons[gene.skipped];
  }
  skipped = 0;
  std::string detail;
  for (const auto& [reason, count] : reasons) {
    skipped += count;
    detail += (detail.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
  }
  return detail;
}

// Ten genes of which three were skipped give "7 tested, 3 skipped" followed by the reasons in
// brackets. Without skipped genes the brackets are left out.
std::string SkippedSummary(const std::vector<GeneOutcome>& genes) {
  std::size_t skipped = 0;
  const std::string detail = SkipReasons(genes, skipped);
  std::string text = std::to_string(genes.size() - skipped) + " tested, " + std::to_string(skipped) + " skipped";
  return skipped > 0 ? text + " (" + detail + ")" : text;
}

// Why a scan tested no gene: the skip reasons and, when the sequence
// selection missed, the option that did and the names of the first file it
// missed in, the closest to what was asked first.
std::string NoGeneTestedMessage(const ScanRecord& record) {
  std::size_t skipped = 0;
  std::string text = "no gene of the " + std::to_string(record.genes.size()) + " can be tested (" +
                     SkipReasons(record.genes, skipped) + ")";
  // Compares the literal skip texts, so these must stay equal to what the gene analysis stores. If
  // one is reworded there, the message loses its advice on the selection without any error.
  const auto missed = [](const GeneOutcome& gene) {
    return gene.skipped == "missing outgroup" || gene.skipped == "too few ingroup sequences";
  };
  const auto first = std::find_if(record.genes.begin(), record.genes.end(), missed);
  // The advice concerns sequence names in alignment files, so a VCF scan gets the skip reasons
  // alone.
  if (first != record.genes.end() && !record.vcf) {
    const SequenceRules& rules = record.rules;
    const bool outgroup = first->skipped == "missing outgroup";
    // Counts the genes with the same reason as the first one that missed, not all that missed.
    // With 6 "missing outgroup" and 4 "too few ingroup sequences", the first kind leading, the
    // text says "6 of the 10 files".
    const auto count = std::count_if(record.genes.begin(), record.genes.end(),
                                     [&](const GeneOutcome& gene) { return gene.skipped == first->skipped; });
    const std::string files = static_cast<std::size_t>(count) == record.genes.size()
                                  ? "any of the " + std::to_string(count) + " files"
                                  : std::to_string(count) + " of the " + std::to_string(record.genes.size()) + " files";
    // Stays empty when no option narrowed the ingroup. There is then no text to compare names
    // with, and both the name choices and the advice below are left out.
    std::string wanted;
    if (outgroup && !rules.outgroup.empty()) {
      wanted = rules.outgroup;
      text += ": --outgroup " + wanted + " names no sequence in " + files;
    } else if (outgroup) {
      wanted = rules.outgroupMatch;
      text += ": --outgroup-match " + wanted + " is part of no sequence name in " + files;
    } else if (!rules.ingroupMatch.empty()) {
      wanted = rules.ingroupMatch;
      text += ": --ingroup-match " + wanted + " picks fewer than " + std::to_string(kMinIngroupSequences) +
              " ingroup sequences in " + files;
    } else {
      text +=
          ": " + files + " hold fewer than " + std::to_string(kMinIngroupSequences) + " sequences besides the outgroup";
    }
    if (!wanted.empty()) {
      // The file is read again because the outcome keeps no sequence names. The text is appended
      // in one expression, so a refused read leaves the message as it was before.
      try {
        text += "; in the first, " + first->source + ", " +
                NameChoicesText(ReadFastaAlignment(first->source).names, wanted);
      } catch (const RefusedInput&) {
        // It was read once; if it cannot be now, the message goes without its names.
      }
      text +=
          ". Choose the sequences with --outgroup NAME (the same name in every file) or --outgroup-match TEXT, "
          "and --ingroup-match TEXT";
    }
  }
  return text + ". Nothing was written";
}

// The VCF source, once the options that go with alignments are refused.
std::unique_ptr<VcfGeneSource> MakeVcfSource(const ScanCommandLine& command, ScanRecord& record) {
  // These refusals come before the source is made. An outgroup given by --outgroup-match shows up
  // as an empty --outgroup, because CheckSettings has already required exactly one of the two.
  if (!command.inputs.empty() || !command.alignmentList.empty()) {
    throw UsageError("give either alignments or --vcf FILE, not both");
  }
  if (command.outgroup.empty() || !command.ingroupMatch.empty()) {
    throw UsageError("with --vcf, name the outgroup sample with --outgroup and the ingroup with --ingroup-samples");
  }
  if (command.outgroupAll) {
    throw UsageError("--outgroup-all reads alignments; with --vcf the outgroup is the one sample --outgroup names");
  }
  // The source can list its inputs and genes from here on, but the VCF itself is left to its Read,
  // which PlanScan calls once everything else has been accepted.
  auto source = std::make_unique<VcfGeneSource>(CheckScanVcfOptions(command.vcf), command.outgroup);
  record.vcf = source->Inputs();
  return source;
}

// Alignment genes placed by a gene file (--genes without --vcf): each takes
// the place of the gene file's row with its name; the others keep theirs
// (from the alignment list) or none, with a warning.
void PlaceAlignmentGenes(const ScanVcfOptions& options, std::vector<GeneEntry>& genes, ScanRecord& record,
                         std::ostream& err) {
  // Changes `genes` in place and records the gene file in the scan's record. A file that cannot be
  // taken is turned from RefusedInput into a UsageError, so that the message names the option it
  // came from.
  std::vector<GeneRegion> regions;
  try {
    regions = ReadGeneFile(options.genes, options.feature);
  } catch (const RefusedInput& refusal) {
    throw UsageError(std::string("--genes: ") + refusal.what());
  }
  std::string problem;
  PlaceGenesByName(genes, regions, problem);
  if (!problem.empty()) throw UsageError("--genes " + options.genes + ": " + problem);
  // The digest ties the record to the content of the gene file and not just its path, so a changed
  // file under the same name can be told apart.
  record.placeFile = ScanPlaceFile{options.genes, FileSha256(options.genes), options.feature};
  // Looks for genes still without a place after both sources, the alignment list and the gene
  // file, have been applied. Such genes are kept in the scan and cause one warning with a count,
  // not one for each gene.
  const auto unplaced = std::find_if(genes.begin(), genes.end(), [](const GeneEntry& g) { return !g.locus; });
  if (unplaced == genes.end()) return;
  const auto count = std::count_if(genes.begin(), genes.end(), [](const GeneEntry& g) { return !g.locus; });
  err << "Warning: --genes " << options.genes << " names no row for " << count << " of the " << genes.size()
      << " genes (the first: '" << unplaced->name
      << "'); they have no place: empty chrom, start and end, drawn after the chromosomes\n";
}

// Gives the same inputs to each plan passed in. The ordinary outputs and the reports are planned
// separately, and an input missing from one of the plans could not be compared with the outputs
// added there.
void AddVcfInputs(const ScanVcfOptions& vcf, std::initializer_list<OutputPlan*> plans) {
  for (OutputPlan* plan : plans) {
    plan->AddInput("--vcf", vcf.vcf, "the VCF");
    plan->AddInput("--genes", vcf.genes, "the gene file");
    if (!vcf.mask.empty()) plan->AddInput("--mask", vcf.mask, "the mask");
  }
}

}  // namespace

// The parser keeps references to the members of `command` and writes them while parsing, so
// `command` must stay in place and alive until then. Most options are bound as text and checked
// later, which keeps the wording of refusals in the program's own hands.
void DefineScanCommand(CLI::App& scan, ScanCommandLine& command) {
  scan.add_option("ALIGNMENT", command.inputs,
                  "Aligned FASTA files (plain, gzip or bgzip), one gene each, or folders: a folder's *.fa, *.fasta, "
                  "*.fas (each also .gz) in name order. Genes are named after their files without extensions");
  scan.add_option("--alignment-list", command.alignmentList,
                  "A file naming alignments, one path a line, optionally followed by a tab and the gene's name, "
                  "and optionally then its chromosome, start and end (tab-separated, 1-based, both included); "
                  "blank lines and lines starting with # are skipped. Its genes follow the ALIGNMENT arguments")
      ->type_name("FILE");
  scan.add_option("--outgroup", command.outgroup, "The outgroup: the sequence with this exact name in every file")
      ->type_name("NAME");
  scan.add_option("--outgroup-match", command.outgroupMatch,
                  "The outgroup: in every file, the first sequence whose name contains TEXT")
      ->type_name("TEXT");
  scan.add_flag("--outgroup-all", command.outgroupAll,
                "With --outgroup-match: in every file, every sequence whose name contains TEXT is the outgroup "
                "species' sample, not the first alone. A fixed difference then needs the whole outgroup uniform; "
                "columns polymorphic in the outgroup only are counted (the table's outgroup_polymorphisms) and left "
                "out; each gene's null model simulates as many outgroup sequences (outgroup_sequences). Coalescent "
                "null model only");
  scan.add_option("--ingroup-match", command.ingroupMatch,
                  "The ingroup: every sequence whose name contains TEXT, the outgroup excepted (default: every "
                  "sequence but the outgroup)")
      ->type_name("TEXT");
  // The handle is kept because CheckSettings needs to know whether the option was typed, which its
  // text alone cannot tell. The handles for the rate, the seed and the threads serve the same
  // purpose.
  command.recombinationOption =
      scan.add_option("--recombination", command.recombination,
                      "Recombination parameters for every gene, 1 to " + std::to_string(kMaxRecomb) +
                          " numbers from 0 to " + std::to_string(kMaxRecombParameter) + " separated by commas")
          ->type_name("R1,R2,...");
  command.perSiteOption =
      scan.add_option("--recombination-per-site", command.recombinationPerSite,
                      "In place of --recombination: a rate per site r; each gene's one parameter is r times its "
                      "length (complete columns), and a gene where that exceeds " +
                          std::to_string(kMaxRecombParameter) + " is skipped")
          ->type_name("r");
  scan.add_option("--replicates", command.replicates,
                  "Replicate simulations per gene and recombination parameter, 1 to " + std::to_string(kMaxReps) +
                      "; with --adaptive the cap, up to " + std::to_string(kMaxAdaptiveReps) + ". Required")
      ->type_name("N");
  scan.add_flag("--adaptive", command.adaptive, kAdaptiveHelp);
  scan.add_option("--exceedances", command.exceedances, kExceedancesHelp)->type_name("H");
  scan.add_option("--fdr", command.fdr,
                  "With --adaptive: also stop each test once it is decided for Benjamini-Hochberg at level Q, "
                  "0 < Q < 1 (Gandy and Hahn's MMCTest, below); not with --shard or --reports-dir")
      ->type_name("Q");
  // PlanScan asks this handle whether to keep the typed seed or to find one, so a typed 0 is a
  // seed like any other.
  command.seedOption = scan.add_option("--seed", command.seed,
                                       "The scan's seed, 0 to 4294967295; each gene's seed derives from it and the "
                                       "gene's name (below). Default: from the operating system's entropy")
                           ->type_name("S");
  command.threadsOption =
      scan.add_option("--threads", command.threads,
                      "Genes run at once, each on one thread, 1 to " + std::to_string(kMaxRunThreads) +
                          " (default: every processor this process may use). Never changes a byte of the outputs")
          ->type_name("N");
  scan.add_option("--table", command.table, "Write the table here, one row per gene in input order (see README)")
      ->type_name("PATH");
  scan.add_option("--json", command.json, "Write the scan as JSON here, with its settings and inputs' SHA-256")
      ->type_name("PATH");
  scan.add_option("--reports-dir", command.reportsDir,
                  "Also write each tested gene's report, as 'halvorn run' writes it, to DIR/GENE.report.txt")
      ->type_name("DIR");
  DefineScanPageOptions(scan, command.page);
  scan.add_option("--null-model", command.nullModel,
                  "coalescent (default) or classic: the model every gene's replicates are simulated under, as "
                  "'halvorn run --null-model' takes it (see below for the divergence time)")
      ->type_name("MODEL");
  scan.add_option("--divergence-time", command.divergenceTime,
                  "A known split of the two species, T x 4N generations ago (0 to " + ShortestReal(kMaxDivergenceTime) +
                      "), for every gene")
      ->type_name("T");
  scan.add_option("--demography", command.demography,
                  "The sizes of the two species and their common ancestor through time and their split, from a Demes "
                  "file, for every gene (coalescent model only; as 'halvorn run --demography' takes it)")
      ->type_name("FILE");
  scan.add_option("--ingroup-deme", command.ingroupDeme, "The ingroup's deme in --demography FILE")->type_name("NAME");
  scan.add_option("--outgroup-deme", command.outgroupDeme, "The outgroup's deme in --demography FILE")
      ->type_name("NAME");
  scan.add_option("--shard", command.shard,
                  "Do only shard K of N: gene i (from 0, in input order) when i mod N = K - 1, written with --json "
                  "PATH for 'halvorn merge' (see 'halvorn merge --help')")
      ->type_name("K/N");
  // This flag does more than open the journal: it also lets reports that already exist be
  // replaced, and PlanScan drops the word from the recorded command line.
  scan.add_flag("--resume", command.resume, "Continue a stopped scan from its journal (see below)");
  scan.add_flag("--force", command.force, "Replace existing outputs, and start over despite a journal");
  scan.add_flag("--quiet", command.quiet, "No progress display on standard error");
  DefineScanVcfOptions(scan, command.vcf);
  scan.footer(kScanRules);
}

namespace {

// The scan's side of the command line: its outputs, planned and checked
// before any gene runs, and the plan RunScan takes.
struct PlannedScan {
  ScanPlan scan;
  // Owns the source to which scan.source points. Moving a PlannedScan moves the pointer and not
  // the object behind it, so scan.source stays valid after PlanScan returns.
  std::unique_ptr<GeneSource> source;
  std::optional<PlannedOutput> table, json;
  // Has one slot for each gene of the whole scan, whatever the shard. A slot is empty when no
  // reports are asked for or another shard takes the gene, so it can be indexed by the gene's
  // input position.
  std::vector<std::optional<PlannedOutput>> reports;  // per gene, for --reports-dir
  ScanPagePlan page;
  std::string journalPath;
  std::unique_ptr<ScanJournalFile> journal;
};

// Works in stages: settings and conflicts first, then the genes, the outputs, the journal and the
// seed, and the reading of a VCF at the end. The costly step thus comes after the refusals that
// need no data. Later stages rely on earlier ones, since reports need the gene list and the seed
// needs the journal.
PlannedScan PlanScan(const ScanCommandLine& command, const std::vector<std::string>& commandLine,
                     const HostEnvironment& host, std::ostream& err) {
  PlannedScan planned;
  ScanRecord& record = planned.scan.record;
  record.settings = CheckSettings(command, record.rules, planned.scan.threads);
  // A value above 0 marks an adaptive scan, whose tests use different numbers of replicates.
  if (record.settings.exceedances > 0 && (!command.page.html.empty() || !command.page.figuresDir.empty())) {
    throw UsageError(kAdaptivePageRefusal);
  }
  if (command.table.empty() && command.json.empty()) {
    throw UsageError("give --table PATH or --json PATH (or both): the scan needs somewhere to write its results");
  }
  // A reference into the plan, so parsing the option here also sets the shard that RunScan sees.
  std::optional<Shard>& shard = planned.scan.shard;
  if (!command.shard.empty()) {
    shard = ParseShard(command.shard);
    // ExecuteScan relies on this test: for a shard it uses the planned JSON output without looking
    // whether there is one.
    if (command.json.empty() || !command.table.empty()) {
      throw UsageError("--shard writes its part of the scan to --json PATH alone; 'halvorn merge' writes the table");
    }
    if (!command.page.html.empty() || !command.page.figuresDir.empty()) {
      throw UsageError("--shard writes no page or figures: the q-values that choose them need every shard");
    }
    if (record.settings.fdr) {
      throw UsageError("--fdr decides on every gene of the scan at once; run the scan whole, without --shard");
    }
  }
  if (record.settings.fdr && !command.reportsDir.empty()) {
    throw UsageError(
        "--reports-dir writes each gene's report from one run, and --fdr draws a gene in rounds; leave out one of "
        "them");
  }
  // A resumed scan has to give the same record as one that was never stopped, so the word that
  // tells them apart is left out.
  for (const std::string& word : commandLine) {
    if (word != "--resume") record.commandLine.push_back(word);
  }
  std::unique_ptr<VcfGeneSource> vcfSource;
  if (!command.vcf.vcf.empty()) vcfSource = MakeVcfSource(command, record);
  if (!vcfSource) {
    // Each option that makes sense only with a VCF is refused when typed without one, and is not
    // ignored. The gene file is handled apart, since alignments can use it too.
    for (const CLI::Option* option : command.vcf.vcfOnly) {
      if (option->count() > 0) throw UsageError(option->get_name() + " needs --vcf FILE");
    }
  }
  if (!vcfSource && command.vcf.genes.empty() && command.vcf.featureOption->count() > 0) {
    throw UsageError("--feature needs --genes BED|GFF3");
  }
  // For a VCF the genes are known before its Read is called, which lets the outputs be planned
  // first. From here on both kinds of scan work with one list.
  std::vector<GeneEntry> genes = vcfSource ? vcfSource->Entries() : GeneList(command);
  if (!vcfSource && !command.vcf.genes.empty()) PlaceAlignmentGenes(command.vcf, genes, record, err);

  // Every output, planned and checked before any gene runs. Reports of
  // genes finished before a stop exist when the scan is resumed.
  planned.journalPath = JournalPathFor(command.table.empty() ? command.json : command.table);
  const std::string& journalPath = planned.journalPath;
  OutputPlan plan(command.force);
  // The reports get a plan of their own because the rule on existing files differs: after a stop
  // some reports are there already and must not block --resume. The table and the JSON still need
  // --force.
  OutputPlan reportPlan(command.force || command.resume);
  for (const GeneEntry& gene : genes) {
    // The genes of a VCF scan share the same few files, which AddVcfInputs adds once below, so the
    // loop has nothing to add for them.
    if (vcfSource) break;
    plan.AddInput("ALIGNMENT", gene.source, "one of the alignments");
    reportPlan.AddInput("ALIGNMENT", gene.source, "one of the alignments");
  }
  if (vcfSource) AddVcfInputs(command.vcf, {&plan, &reportPlan});
  if (record.placeFile) {
    for (OutputPlan* each : {&plan, &reportPlan}) each->AddInput("--genes", command.vcf.genes, "the gene file");
  }
  if (!command.table.empty()) planned.table = plan.Add("--table", command.table);
  if (!command.json.empty()) planned.json = plan.Add("--json", command.json);
  // A shard plans only its own genes' reports, so shards may share one
  // folder; the names are checked over every gene, as the whole scan does.
  planned.reports.resize(genes.size());
  if (!command.reportsDir.empty()) {
    std::error_code error;
    // The folder is looked for first because create_directories returns false when there was
    // nothing to create, which would read as a failure here.
    if (!fs::is_directory(command.reportsDir, error) && !fs::create_directories(command.reportsDir, error)) {
      throw BadValue("--reports-dir", command.reportsDir, "a folder that exists or can be made");
    }
    // Compares the final file names, after SafeFileName, since genes with different names can
    // still meet in one file.
    std::set<std::string> names;
    for (const GeneEntry& gene : genes) {
      const std::string name = SafeFileName(gene.name) + ".report.txt";
      if (!names.insert(name).second) {
        throw UsageError("--reports-dir: two genes would share the report " + name + "; give the genes other names");
      }
    }
    for (std::size_t i = 0; i < genes.size(); ++i) {
      // Shard 2 of 3 plans reports for genes 1, 4, 7 and so on, counted from 0, because i mod 3 is
      // then 1. The other slots stay empty.
      if (shard && !shard->Takes(i)) continue;
      const std::string name = SafeFileName(genes[i].name) + ".report.txt";
      planned.reports[i] = reportPlan.Add("--reports-dir", (fs::path(command.reportsDir) / name).string());
    }
  }

  std::vector<std::string> geneNames;
  geneNames.reserve(genes.size());
  for (const GeneEntry& gene : genes) geneNames.push_back(gene.name);
  planned.page = PlanScanPage(command.page, geneNames, plan, reportPlan);
  // No output may be the journal, however its path is spelt.
  const OutputTarget journalTarget = InspectOutputPath(journalPath);
  for (const OutputPlan* outputs : {&plan, &reportPlan}) {
    for (const PlannedOutput& output : outputs->Outputs()) {
      const OutputTarget target = InspectOutputPath(output.path);
      // Compares the file name and the identity of the folder, not the text of the path, so
      // "out/t.journal" and "./out/t.journal" are seen as the same file. The comparison needs both
      // folders to have been inspected without an error.
      if (target.folderError == 0 && journalTarget.folderError == 0 && target.name == journalTarget.name &&
          target.folderIdentity == journalTarget.folderIdentity) {
        throw BadValue(output.role, output.path, "a path other than the scan's journal, " + journalPath);
      }
    }
  }

  planned.journal = std::make_unique<ScanJournalFile>(journalPath, command.resume);
  if (command.resume) {
    // The finished genes in the journal were simulated from its seed, so the rest must use the
    // same one. A typed seed is kept as it is.
    if (command.seedOption->count() == 0) record.settings.seed = planned.journal->ResumedSeed();
  } else {
    // The journal may hold hours of finished genes, so an existing one is not discarded without
    // --force. A new seed is drawn only once this has passed.
    if (IdentityOf(journalPath) && !command.force) {
      throw UsageError("the journal " + journalPath +
                       " of an unfinished scan exists; give --resume to continue that scan, or --force to start over");
    }
    if (command.seedOption->count() == 0) record.settings.seed = host.entropySeed();
  }
  if (vcfSource) {
    // Reads the VCF after all outputs and the journal have been accepted, and before the source is
    // handed over. The move leaves vcfSource empty, so it must not be used afterwards.
    vcfSource->Read(err);
    planned.source = std::move(vcfSource);
  } else {
    planned.source = std::make_unique<AlignmentGeneSource>(genes, record.rules);
  }
  planned.scan.source = planned.source.get();
  return planned;
}

// The scan's progress and messages on the terminal, the gene reports, and the tests' hooks.
class CommandScanObserver final : public ScanObserver {
 public:
  // Keeps references to all its arguments, so each must outlive the observer. The settings and the
  // progress display are still missing at this point: Started supplies them and has to be called
  // before any gene is reported.
  CommandScanObserver(const ScanCommandLine& command, const HostEnvironment& host, const ScanHooks& hooks,
                      const PlannedScan& planned, std::ostream& out, std::ostream& err)
      : command_(command), host_(host), hooks_(hooks), planned_(planned), out_(out), err_(err) {}

  void DivergencePooled(const PooledDivergence& pooled) override {
    // Without a testable gene the scan fails once every gene has said why.
    noneTestable_ = !pooled.time;
    // Without a pooled time there is nothing to print, but the flag above has been set, and a
    // shard's final check depends on it.
    if (!pooled.time) return;
    err_ << "Divergence time pooled over " << pooled.testableGenes << " testable genes: " << ShortestReal(*pooled.time)
         << " x 4N generations\n";
    // The number of testable genes is known here before their replicates run, so the warning comes
    // while stopping the scan still saves time.
    WarnOfFloor(pooled.testableGenes);
    err_.flush();
  }
  // True when the divergence pass found no gene of the whole scan testable.
  bool NoneTestable() const { return noneTestable_; }
  void Started(const ScanRecord& record, std::size_t taken, std::size_t finishedBefore) override {
    // Keeps a pointer to the settings inside the record, which GeneRan uses for the reports. The
    // record must therefore stay where it is for as long as genes are reported.
    settings_ = &record.settings;
    const std::optional<Shard>& shard = planned_.scan.shard;
    out_ << "Halvorn " << HalvornVersion() << " scan, seed " << record.settings.seed << ", " << record.inputs.size()
         << " genes, null model " << NullModelName(record.settings.model) << '\n';
    if (shard) out_ << "Shard " << shard->k << '/' << shard->n << ": " << taken << " genes\n";
    if (command_.resume) out_ << "Resumed: " << finishedBefore << " genes finished before\n";
    out_.flush();
    // The display is made here and not in the constructor because its totals, the genes taken and
    // those finished before, are first known now.
    progress_.emplace(err_, host_.stderrIsTerminal, command_.quiet, host_.steadySeconds, taken, finishedBefore,
                      record.settings.exceedances > 0);
  }
  void GeneRan(std::size_t index, std::size_t finished, GeneRun& run) override {
    // The hook runs before the report is written, so at that moment the gene's analysis is done
    // and its report is not.
    if (hooks_.afterGeneRun) hooks_.afterGeneRun(finished);
    const std::optional<PlannedOutput>& report = planned_.reports[index];
    // A skipped gene has no result and gets no report, although a path was planned for it. A
    // failed write throws out of this call.
    if (report && run.result) WriteGeneReport(report->path, *run.result, *settings_);
  }
  void GeneFiled(long long replicates) override {
    progress_->GeneFiled();
    progress_->Show(replicates);
  }
  void Tick(long long replicates) override { progress_->Show(replicates); }
  void Finished(long long replicates) override { progress_->Finish(replicates); }
  // A host without a stop source is allowed and means that the scan is never asked to stop.
  bool StopRequested() const override { return host_.stop != nullptr && host_.stop->Requested(); }

  // Once per scan, with a fixed B: the warning when no lone signal among
  // `testable` genes can reach q <= 0.05.
  void WarnOfFloor(std::size_t testable) {
    // Both DivergencePooled and ExecuteScan call this, and the flag keeps the second call silent.
    // Adaptive scans are left out, since their tests have no fixed B. With 1000 testable genes B +
    // 1 must reach 20000, so B = 9999 is too small.
    if (warned_ || planned_.scan.record.settings.exceedances > 0) return;
    warned_ = true;
    err_ << FixedReplicatesWarning(planned_.scan.record.settings.replicates, testable);
    err_.flush();
  }

 private:
  bool warned_ = false;
  const ScanCommandLine& command_;
  const HostEnvironment& host_;
  const ScanHooks& hooks_;
  const PlannedScan& planned_;
  std::ostream& out_;
  std::ostream& err_;
  const ScanSettings* settings_ = nullptr;
  std::optional<ScanProgress> progress_;
  bool noneTestable_ = false;
};

}  // namespace

// Returns 0 once the outputs are written and the exit status of the signal after a stop. Other
// failures leave as exceptions. No exception handler here removes the journal, so a failed write
// can be followed by --resume.
int ExecuteScan(const ScanCommandLine& command, const std::vector<std::string>& commandLine, std::ostream& out,
                std::ostream& err, const HostEnvironment& host, const ScanHooks& hooks) {
  PlannedScan planned = PlanScan(command, commandLine, host, err);
  // Refers to `planned`, which is declared before it and so is destroyed after it.
  CommandScanObserver observer(command, host, hooks, planned, out, err);
  ScanRun run = RunScan(planned.scan, *planned.journal, observer);
  const ScanRecord& record = run.record;

  // A stop leaves the journal with the genes finished, and no other output.
  const auto stopped = [&] {
    // Signal number 0 stands for a host that has no stop source. The lambda is used twice, for a
    // stop during the scan and for one while the page is rendered, and both leave the journal in
    // place.
    const int signalNumber = host.stop != nullptr ? host.stop->SignalNumber() : 0;
    out.flush();
    err << "\nHalvorn stopped: interrupted (" << StopSignalName(signalNumber) << ")\n"
        << "The journal " << planned.journalPath << " holds " << run.finished << " of " << run.taken
        << " genes; the same command with --resume finishes the scan.\n";
    err.flush();
    return InterruptedExitStatus(signalNumber);
  };
  if (!run.complete) return stopped();
  std::error_code ignored;
  // A scan that tests nothing has nothing to report: most often a selection
  // that names no sequence of the files. It fails before writing anything.
  // A shard knows that only from the divergence pass over every gene.
  const bool noneTested =
      std::none_of(record.genes.begin(), record.genes.end(), [](const GeneOutcome& gene) { return gene.Tested(); });
  // A shard may hold nothing but skipped genes while others hold testable ones, so its own genes
  // do not decide this. A whole scan can simply look at its outcomes.
  if (planned.scan.shard ? observer.NoneTestable() : noneTested) {
    // Removed before the throw, so that correcting the selection and starting again is not refused
    // because of an unfinished scan.
    fs::remove(planned.journalPath, ignored);
    throw FailureStop(NoGeneTestedMessage(record));
  }
  if (planned.scan.shard) {
    WriteCompleteFile(*planned.json, ScanShardJsonText(record, *planned.scan.shard, record.inputs.size()));
    // The journal goes after the shard's file is complete. An error in removing it is ignored, as
    // the result is already written.
    fs::remove(planned.journalPath, ignored);
    out << "Genes: " << SkippedSummary(record.genes) << "; 'halvorn merge' gives q-values\n";
    out.flush();
    return 0;
  }
  // Without a pooled split the testable genes are known once they ran.
  std::size_t testable = 0;
  // Counts the tested genes for the warning. If DivergencePooled has already given it, the call
  // below does nothing.
  for (const GeneOutcome& gene : record.genes) testable += gene.Tested() ? 1 : 0;
  observer.WarnOfFloor(testable);
  // Every output is rendered before any is written, and written all or none:
  // the journal keeps the scan until they are.
  const std::string tableText = ScanTableText(record);
  std::vector<RenderedOutput> outputs;
  if (planned.table) outputs.push_back({*planned.table, tableText});
  if (planned.json) outputs.push_back({*planned.json, ScanJsonText(record)});
  if (planned.page.Wanted()) {
    // Lets the page repeat the analysis of single genes: a gene is loaded again by its input
    // position and analysed under the settings of the scan. The function holds references to
    // `planned` and `record`, so it must not be kept beyond this block.
    const ScanRerun rerun{[&](std::size_t index, RunObserver& heard) {
                            return AnalyseGene(index, planned.source->Load(index), record.settings, heard);
                          },
                          planned.scan.threads, host.stop};
    try {
      std::vector<RenderedOutput> page = RenderScanPageOutputs(record, tableText, planned.page, rerun);
      outputs.insert(outputs.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    } catch (const InterruptStop&) {
      return stopped();
    }
  }
  // This must come before the journal is removed. In the other order a failed write would lose
  // both the outputs and the finished genes.
  WriteCompleteFiles(outputs);
  fs::remove(planned.journalPath, ignored);

  out << "Genes: " << SkippedSummary(record.genes) << '\n';
  for (std::size_t t = 0; t < kTestCount; ++t) {
    std::size_t below = 0;
    // A gene has no q-value for a test that gave it no P-value, so the optional is tested first
    // and such genes are not counted. A q of exactly 0.05 is not counted either.
    for (const auto& q : record.significance.q) below += q[t] && *q[t] < 0.05 ? 1 : 0;
    out << "q < 0.05 in " << TestName(t) << ": " << below << (t + 1 < kTestCount ? "; " : "\n");
  }
  if (record.settings.fdr) {
    out << "Decided at FDR " << ShortestReal(*record.settings.fdr) << ", rejected (undecided):";
    for (std::size_t t = 0; t < kTestCount; ++t) {
      std::size_t rejected = 0;
      std::size_t undecided = 0;
      // Goes through all genes and counts two of the decisions for each test. Genes decided as not
      // rejected appear in neither number, so the two need not add up to the number of genes.
      for (const GeneOutcome& gene : record.genes) {
        rejected += gene.fdr[t] == FdrDecision::kRejected ? 1 : 0;
        undecided += gene.fdr[t] == FdrDecision::kUndecided ? 1 : 0;
      }
      out << ' ' << TestName(t) << ' ' << rejected << " (" << undecided << ')' << (t + 1 < kTestCount ? ";" : "\n");
    }
  }
  out.flush();
  return 0;
}

namespace {

// Connects the scan to the program's list of subcommands. Define binds the parser to command_ and
// Execute reads it, so the same object has to live through both calls.
class ScanSubcommand final : public Subcommand {
 public:
  const char* Name() const override { return "scan"; }
  const char* Summary() const override { return "Run the analysis on every gene of a study: one table, with q-values"; }
  void Define(CLI::App& app) override { DefineScanCommand(app, command_); }
  int Execute(CommandContext& context) override {
    return ExecuteScan(command_, context.commandLine, context.out, context.err, context.host);
  }

 private:
  ScanCommandLine command_;
};

}  // namespace

std::unique_ptr<Subcommand> MakeScanSubcommand() { return std::make_unique<ScanSubcommand>(); }

}  // namespace halvorn
