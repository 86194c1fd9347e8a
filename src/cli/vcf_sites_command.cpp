/*
 * Makes the sites file of one gene from variant calls. The options are first resolved to a single
 * region, the VCF is read for it, results the analysis cannot take are refused, and the sites text
 * and summary are then built and passed to the delivery step shared with alignments. The output
 * path is planned before any gene file or VCF is read, and nothing is written to it until all
 * checks have passed. Refusals anywhere along the way are thrown and meet in one catch, which
 * turns them into a message and an exit status.
 */
#include "cli/vcf_sites_command.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "cli/sites_command.h"
#include "common/errors.h"
#include "common/numeric_types.h"
#include "output/output_plan.h"
#include "statistics/heterogeneity_statistics.h"
#include "variants/gene_regions.h"
#include "variants/variants_error.h"

namespace halvorn {
namespace {

std::string Plural(LongInt count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Uses the CHROM:START-END form that --region takes, so a user can copy a region from a message
// into the next command.
std::string RegionText(const GeneRegion& gene) {
  return gene.chromosome + ":" + std::to_string(gene.start) + "-" + std::to_string(gene.end);
}

// A gene comes either from --region alone or from --genes and --gene together. Mixing the two
// ways, or giving just one of the pair, is refused, so no option is silently ignored.
GeneRegion ChooseGene(const VcfSitesOptions& options) {
  if (!options.region.empty()) {
    if (!options.genesPath.empty() || !options.geneName.empty()) {
      throw VariantsError("give either --region or --genes with --gene, not both");
    }
    return ParseRegionText(options.region);
  }
  if (options.genesPath.empty() || options.geneName.empty()) {
    throw VariantsError("no gene given; give --region CHROM:START-END, or --genes FILE with --gene NAME");
  }
  const std::vector<GeneRegion> genes = ReadGeneFile(options.genesPath, options.feature);
  std::optional<GeneRegion> chosen;
  // The loop goes on after a match on purpose: stopping at the first would hide a second gene of
  // the same name.
  for (const GeneRegion& gene : genes) {
    if (gene.name != options.geneName) continue;
    if (chosen) {
      // Two genes of one name leave the choice open, so neither is taken; both regions are shown
      // so the user can pass the right one to --region.
      throw VariantsError("the gene file " + options.genesPath + " names " + options.geneName + " twice (" +
                          RegionText(*chosen) + " and " + RegionText(gene) + "); give the gene with --region");
    }
    chosen = gene;
  }
  if (!chosen) {
    std::vector<std::string> names;
    names.reserve(genes.size());
    for (const GeneRegion& gene : genes) names.push_back(gene.name);
    throw VariantsError("the gene file " + options.genesPath + " has no gene named " + options.geneName + "; its " +
                        Plural(static_cast<LongInt>(genes.size()), "gene is ", "genes are ") + ListNames(names));
  }
  return *chosen;
}

// A file name from a gene name: "chr2:10001-12400" -> "chr2_10001-12400.sites.txt".
std::string DefaultVcfSitesPath(const std::string& geneName) {
  std::string stem = geneName;
  // A slash would point into another directory, and blanks, quotes or backslashes would upset the
  // shell command shown to the user, so each such character becomes one underscore.
  std::replace_if(
      stem.begin(), stem.end(),
      [](char c) { return c == ':' || c == '/' || c == ' ' || c == '\t' || c == '\\' || c == '\'' || c == '"'; }, '_');
  return stem + ".sites.txt";
}

// Throws for the first failed test, so a gene with neither kind of site is reported as having no
// polymorphism. Both upper limits are inclusive: exactly kMaxIngroupSequences sequences or
// kMaxVarSites sites still pass.
void CheckUsable(const VcfGeneSites& gene) {
  const SiteClassification& c = gene.classification;
  const std::string where = RegionText(gene.gene) + " has";
  const std::string complete = " in " + Plural(c.completeColumns, "complete position", "complete positions");
  const std::string needed = "; the analysis needs at least one polymorphism and one fixed difference";
  if (c.polymorphisms == 0) throw VariantsError(where + " no polymorphism" + complete + needed);
  if (c.fixedDifferences == 0) throw VariantsError(where + " no fixed difference" + complete + needed);
  if (gene.Sequences() > kMaxIngroupSequences) {
    throw VariantsError("the ingroup holds " + std::to_string(gene.Sequences()) + " sequences at " +
                        RegionText(gene.gene) + "; at most " + std::to_string(kMaxIngroupSequences) +
                        " can be analysed; choose fewer samples with --ingroup-samples");
  }
  const auto sites = static_cast<LongInt>(c.sites.size());
  if (sites > kMaxVarSites) {
    throw VariantsError(where + " " + std::to_string(sites) + " variable sites; a sites file holds at most " +
                        std::to_string(kMaxVarSites) + "; choose a shorter --region");
  }
}

// Only builds the text, because whether it goes to standard output or standard error is settled
// later by DeliverSitesFile.
std::string SummaryText(const VcfSitesOptions& options, const VcfReadSummary& read, const std::string& geneName,
                        const VcfGeneSites& gene) {
  const SiteClassification& c = gene.classification;
  const VcfDroppedPositions& d = gene.dropped;
  std::string text;
  text += "VCF: " + options.vcfPath +
          (read.indexed ? " (indexed: one query for the gene), " : " (no index: read whole), ") +
          Plural(read.recordsRead, "record", "records") + " read\n";
  text += "Gene name: " + geneName + "\n";
  text += "Region: " + RegionText(gene.gene) + " (1-based, both included), " +
          Plural(static_cast<LongInt>(gene.gene.Length()), "position", "positions") +
          (gene.gene.pieces.size() > 1 ? " in " + std::to_string(gene.gene.pieces.size()) + " pieces" : "") + "\n";
  text += "Ingroup: " + Plural(static_cast<LongInt>(read.ingroupSamples.size()), "sample", "samples") + ", " +
          Plural(gene.Sequences(), "sequence", "sequences") + " (" + ListNames(read.ingroupSamples) + ")\n";
  text += "Outgroup: 1 sample (" + read.outgroupSample + ")\n";
  text += "Complete positions: " + std::to_string(c.completeColumns) +
          (options.rules.variantsOnly ? " (unlisted positions counted as complete and invariant)" : "") + "\n";
  text += "Dropped positions: " + std::to_string(d.Total()) + " (" + std::to_string(d.masked) + " masked, " +
          std::to_string(d.notListed) + " without a SNP record, " + std::to_string(d.filtered) + " filtered, " +
          std::to_string(d.lowQuality) + " below --min-qual, " + std::to_string(d.ingroupMissing) +
          " with an ingroup genotype missing, " + std::to_string(d.outgroupMissing) +
          " with the outgroup genotype missing, " + std::to_string(d.outgroupHeterozygous) +
          " with a heterozygous outgroup, " + std::to_string(d.otherGenotype) + " with another genotype)\n";
  text += "Ignored records: " + std::to_string(gene.nonSnpRecords) + " indels or other non-SNP records, " +
          std::to_string(gene.duplicateRecords) + " second records at a position\n";
  text += "Polymorphisms: " + std::to_string(c.polymorphisms) + " (" + std::to_string(c.multiBasePolymorphisms) +
          " with three or more bases in the ingroup, " + std::to_string(c.divergentPolymorphisms) +
          " where the outgroup base is none of the ingroup bases)\n";
  text += "Fixed differences: " + std::to_string(c.fixedDifferences) + "\n";
  text += "Variable sites: " + std::to_string(c.sites.size()) + " (site positions count the complete positions, 1 to " +
          std::to_string(c.completeColumns) + "; each site line also names its reference position)\n";
  return text;
}

}  // namespace

// Returns nothing for text that is not wholly a number of 0 or more, leaving the wording of the
// refusal to the caller.
std::optional<double> ParseMinQual(const std::string& text) {
  std::size_t used = 0;
  double value = 0;
  // std::stod throws when no number starts the text and also when the number is out of range; both
  // count as malformed.
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // std::stod stops quietly at the first character it cannot use, so "30x" gives 30 with 2 of 3
  // characters used and is refused here. The negated comparison also refuses "nan", which `value <
  // 0` would let through.
  if (used != text.size() || !(value >= 0)) return std::nullopt;
  return value;
}

// The name makes the first line and the number of sites the second, then each site has its own
// line. A site at position 12 that lies at 10057 on chr2 gives "12", its class and "chr2:10057",
// separated by single spaces.
std::string VcfSitesFileText(const std::string& geneName, const VcfGeneSites& gene) {
  const std::vector<ClassifiedSite>& sites = gene.classification.sites;
  std::string text = geneName + "\n" + std::to_string(sites.size()) + "\n";
  for (std::size_t i = 0; i < sites.size(); ++i) {
    text += std::to_string(sites[i].position);
    text += ' ';
    text += sites[i].siteClass;
    text += ' ';
    text += gene.gene.chromosome;
    text += ':';
    // referencePositions runs parallel to the sites, so entry i must belong to site i; the index
    // is not checked.
    text += std::to_string(gene.referencePositions[i]);
    text += '\n';
  }
  return text;
}

int RunVcfSitesCommand(const VcfSitesOptions& options, std::ostream& out, std::ostream& err) {
  try {
    // The name becomes the first line of the sites file, so a line break in it would push the
    // count off the second line. Tested before any path is planned or file read.
    if (options.name.find_first_of("\r\n") != std::string::npos) {
      throw VariantsError("--name holds a line break; the gene name is a single line");
    }
    std::optional<PlannedOutput> output;
    if (!options.outputPath.empty()) {
      OutputPlan plan(options.force);
      plan.AddInput("--vcf", options.vcfPath, "the VCF");
      output = plan.Add("--output", options.outputPath);
    }
    const GeneRegion region = ChooseGene(options);
    std::optional<VcfGeneSites> result;
    // One region goes in, so at most one gene is kept. The callback moves it out because the gene
    // is needed after the read has ended.
    const VcfReadSummary read = ForEachVcfGene(
        options.vcfPath, options.samples, options.rules, {region},
        [&result](VcfGeneSites&& gene) { result = std::move(gene); }, &err);
    // Relies on the callback having run for that region; reading an empty optional would be
    // undefined behaviour.
    const VcfGeneSites& gene = *result;
    // Speaks up when more than half the positions have no SNP record: 501 of 1000 does, 500 does
    // not. Doubling the count avoids the rounding that halving an odd length would bring. With
    // --variants-only unlisted positions are expected, so the test is skipped.
    if (!options.rules.variantsOnly && static_cast<Position>(gene.dropped.notListed) * 2 > gene.gene.Length()) {
      const SiteClassification& c = gene.classification;
      // Listed invariant positions show an all-sites VCF, whose unlisted positions are not covered;
      // only a VCF listing variable positions alone needs --variants-only.
      const LongInt invariant = c.completeColumns - c.polymorphisms - c.fixedDifferences;
      // With no position listed there is nothing to analyse. Stopping here names the cause, where
      // CheckUsable would only report that there is no polymorphism.
      if (static_cast<Position>(gene.dropped.notListed) == gene.gene.Length()) {
        throw VariantsError("none of the " + std::to_string(gene.gene.Length()) + " positions of " +
                            RegionText(gene.gene) + " has a record in the VCF " + options.vcfPath +
                            "; choose a region the VCF covers (or, for a VCF that lists only variable positions, "
                            "add --variants-only)");
      }
      // Goes to `err` because `out` may be carrying the sites file. It is written before
      // CheckUsable, so a user refused for too few sites has already seen a likely reason.
      err << "Warning: " << gene.dropped.notListed << " of the " << gene.gene.Length() << " positions of "
          << RegionText(gene.gene) << " have no SNP record in the VCF and are dropped; "
          << (invariant > 0 ? "the VCF lists invariant positions elsewhere in the region, so it does not cover these"
                            : "if the VCF lists only variable positions, add --variants-only")
          << "\n";
    }
    CheckUsable(gene);
    // One name serves the file's first line, the summary and the suggested file name, so the three
    // agree.
    const std::string geneName = options.name.empty() ? gene.gene.name : options.name;
    const std::string sitesText = VcfSitesFileText(geneName, gene);
    const std::string summary = SummaryText(options, read, geneName, gene);
    return DeliverSitesFile(output, options.outputPath, sitesText, summary, DefaultVcfSitesPath(geneName),
                            gene.classification, out, err);
  } catch (...) {
    // Reported under `halvorn sites`, the command the user typed, just as for an alignment.
    const CommandEnding ending = EndingOf(std::current_exception(), "halvorn sites");
    err << ending.message << std::flush;
    return ending.status;
  }
}

}  // namespace halvorn
