/*
 * Offers the variant-call options and turns them into the genes of a scan, each with its
 * classified sites or a reason for skipping it. The constructor checks the options, loads the gene
 * regions and records the inputs with their digests; Read then goes through the calls and fills
 * genes_. The lists regions_, entries_ and genes_ run in the same order, so one index means the
 * same gene in each of them.
 */
#include "cli/scan_vcf_source.h"

#include "cli/file_digest.h"
#include "cli/vcf_sites_command.h"
#include "common/errors.h"
#include "scan/gene_list.h"
#include "variants/variants_error.h"

namespace halvorn {

void DefineScanVcfOptions(CLI::App& scan, ScanVcfOptions& options) {
  scan.add_option("--vcf", options.vcf,
                  "Read the genes out of variant calls (VCF, bgzipped VCF or BCF) in place of alignments, with "
                  "--genes and --outgroup SAMPLE; the rules of 'halvorn sites --vcf'")
      ->type_name("FILE");
  // The returned pointers belong to the CLI11 app, so the list is usable only while that app
  // lives.
  const auto vcfOnly = [&options](CLI::Option* option) { options.vcfOnly.push_back(option); };
  vcfOnly(scan.add_option("--genes", options.genes, "With --vcf: a BED or GFF3 file of the genes, one row each")
              ->type_name("BED|GFF3"));
  vcfOnly(scan.add_option("--ingroup-samples", options.ingroupSamples,
                          "With --vcf: the ingroup samples, a file of names (one a line) or names separated by commas "
                          "(default: every sample but the outgroup)")
              ->type_name("FILE|NAMES"));
  vcfOnly(scan.add_option("--feature", options.feature,
                          "With --genes in GFF3: the feature type that makes a gene (default: gene; CDS joins the CDS "
                          "pieces of one Parent)")
              ->type_name("TYPE"));
  vcfOnly(scan.add_option("--min-qual", options.minQual,
                          "With --vcf: drop positions whose record's QUAL is below Q or missing")
              ->type_name("Q"));
  vcfOnly(scan.add_flag("--pass-only", options.passOnly,
                        "With --vcf: drop positions whose record's FILTER is neither PASS nor '.'"));
  vcfOnly(scan.add_option("--mask", options.mask, "With --vcf: a BED file of positions to drop")->type_name("BED"));
  vcfOnly(scan.add_flag("--variants-only", options.variantsOnly,
                        "With --vcf: the VCF lists only variable positions; every unlisted position counts as "
                        "complete and invariant"));
}

// Refusals come before the digests, so a bad --min-qual, gene file or gene name stops the run
// before the VCF is hashed.
VcfGeneSource::VcfGeneSource(const ScanVcfOptions& options, const std::string& outgroup) {
  if (options.genes.empty()) throw UsageError("--vcf needs --genes BED|GFF3, the genes to scan");
  samples_ = {outgroup, options.ingroupSamples};
  if (!options.minQual.empty()) {
    rules_.minQual = ParseMinQual(options.minQual);
    if (!rules_.minQual) throw BadValue("--min-qual", options.minQual, "a number of 0 or more");
  }
  rules_.passOnly = options.passOnly;
  rules_.maskPath = options.mask;
  rules_.variantsOnly = options.variantsOnly;
  // A refusal by the gene reader becomes a usage error that names the option; other exceptions
  // pass through unchanged.
  try {
    regions_ = ReadGeneFile(options.genes, options.feature);
  } catch (const RefusedInput& refusal) {
    throw UsageError(std::string("--genes: ") + refusal.what());
  }
  if (regions_.empty()) throw BadValue("--genes", options.genes, "a BED or GFF3 file holding at least one gene");
  for (const GeneRegion& gene : regions_) {
    // Pushed in the order of regions_, which Read relies on. A gene on chr2 from 101 to 200 in
    // calls.vcf gets the source text "calls.vcf:chr2:101-200".
    entries_.push_back({gene.name, options.vcf + ":" + gene.chromosome + ":" + std::to_string(gene.start) + "-" +
                                       std::to_string(gene.end)});
  }
  // Runs once the list is complete, since it judges the entries together.
  if (const auto problem = GeneNameProblem(entries_)) throw UsageError("--genes " + options.genes + ": " + *problem);
  // The values are matched to the fields by position, so a new field needs its value at the same
  // place here.
  inputs_ = {options.vcf,     FileSha256(options.vcf), options.genes,      FileSha256(options.genes),
             options.feature, options.ingroupSamples,  options.mask,       FileSha256(options.mask),
             rules_.minQual,  rules_.passOnly,         rules_.variantsOnly};
}

void VcfGeneSource::Read(std::ostream& warnings) {
  // Starts from blank results, so a second call keeps nothing of the first, and names each gene
  // before the calls are read.
  genes_.assign(entries_.size(), GeneSites{});
  for (std::size_t i = 0; i < entries_.size(); ++i) genes_[i].entry = entries_[i];
  // Called back with one gene at a time during the pass below. The order of the tests matters: a
  // missing chromosome is reported as such, and not as a lack of complete positions or of
  // sequences.
  const auto keep = [this](VcfGeneSites&& gene) {
    // The gene is placed by its own index, not by the order of the calls; at() throws on an index
    // outside the list.
    GeneSites& sites = genes_.at(gene.geneIndex);
    const LongInt n = gene.Sequences();
    if (!gene.chromosomeInVcf) {
      sites.skipped = "chromosome not in the VCF";
      sites.skipDetail = "the VCF has no contig " + gene.gene.chromosome;
    } else if (gene.classification.completeColumns == 0 && !gene.gene.pieces.empty()) {
      // No position gave genotypes, so the ingroup's size is unknown, not 0.
      sites.skipped = "no complete position in the region";
      sites.skipDetail = "none of the " + std::to_string(gene.gene.Length()) + " positions of " + gene.gene.chromosome +
                         ":" + std::to_string(gene.gene.start) + "-" + std::to_string(gene.gene.end) +
                         " is complete in the VCF";
    } else if (n < kMinIngroupSequences || n > kMaxIngroupSequences) {
      // Both limits are themselves accepted: a gene with exactly kMinIngroupSequences or
      // kMaxIngroupSequences sequences is kept.
      sites.skipped = n < kMinIngroupSequences ? "too few ingroup sequences" : "too many ingroup sequences";
      sites.skipDetail = "the ingroup has " + std::to_string(n) + " sequences; a run takes " +
                         std::to_string(kMinIngroupSequences) + " to " + std::to_string(kMaxIngroupSequences);
    } else {
      // Moved, not copied, so `gene` must not be used for its sites after this; a skipped gene
      // keeps its blank classification.
      sites.classification = std::move(gene.classification);
    }
  };
  try {
    ForEachVcfGene(inputs_.vcf, samples_, rules_, regions_, keep, &warnings);
  } catch (const RefusedInput& refusal) {
    // Genes handed over before the refusal stay in genes_, so the list is complete only when Read
    // returns normally.
    throw UsageError(std::string("--vcf ") + inputs_.vcf + ": " + refusal.what());
  }
}

}  // namespace halvorn
