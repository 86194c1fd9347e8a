/*
 * Serves genes whose sites come from a VCF, in the order of the gene file. The constructor settles
 * names, places and site rules; Read then fills one GeneSites per gene, and Load hands out copies
 * of those. Regions, entries and genes share one index, which is how a result finds its slot. Read
 * has to come before Load, because genes_ is empty until then. Refused input is rethrown as a
 * UsageError that names the option at fault.
 */
#include "scan/vcf_gene_source.h"

#include "alignment/site_classification.h"
#include "common/errors.h"
#include "common/numeric_types.h"
#include "output/file_digest.h"
#include "scan/gene_list.h"

namespace halvorn {

VcfGeneSource::VcfGeneSource(const VcfScanRequest& request, const std::string& outgroup) {
  if (request.genes.empty()) throw UsageError("--vcf needs --genes BED|GFF3, the genes to scan");
  samples_ = {outgroup, request.ingroupSamples};
  rules_.minQual = request.minQual;
  rules_.passOnly = request.passOnly;
  rules_.maskPath = request.mask;
  rules_.variantsOnly = request.variantsOnly;
  try {
    regions_ = ReadGeneFile(request.genes, request.feature);
  } catch (const RefusedInput& refusal) {
    throw UsageError(std::string("--genes: ") + refusal.what());
  }
  if (regions_.empty()) throw BadValue("--genes", request.genes, "a BED or GFF3 file holding at least one gene");
  for (const GeneRegion& gene : regions_) {
    // The source text joins file and region, as in calls.vcf:chr2:101-400.
    entries_.push_back(
        {gene.name,
         request.vcf + ":" + gene.chromosome + ":" + std::to_string(gene.start) + "-" + std::to_string(gene.end),
         GeneLocus{gene.chromosome, gene.start, gene.end}});
  }
  // A problem with the names ends the scan here, before the VCF is hashed or read.
  if (const auto problem = GeneNameProblem(entries_)) throw UsageError("--genes " + request.genes + ": " + *problem);
  // The values are matched to ScanVcfInputs by position, and most are strings, so a swapped pair
  // would still compile; keep the order of the struct's fields.
  inputs_ = {request.vcf,     FileSha256(request.vcf), request.genes,      FileSha256(request.genes),
             request.feature, request.ingroupSamples,  request.mask,       FileSha256(request.mask),
             rules_.minQual,  rules_.passOnly,         rules_.variantsOnly};
}

void VcfGeneSource::Read(std::ostream& warnings) {
  // Each slot gets its entry before the pass, so a gene has its name and place whatever the VCF
  // yields, and a repeated Read starts afresh.
  genes_.assign(entries_.size(), GeneSites{});
  for (std::size_t i = 0; i < entries_.size(); ++i) genes_[i].entry = entries_[i];
  const auto keep = [this](VcfGeneSites&& gene) {
    GeneSites& sites = genes_.at(gene.geneIndex);
    const LongInt n = gene.Sequences();
    sites.outgroupName = samples_.outgroup;
    // The ingroup's size is known once a position gave genotypes.
    if (gene.chromosomeInVcf && gene.classification.completeColumns > 0) sites.ingroupCount = n;
    // The order of the branches decides which reason is reported: the ingroup count is judged only
    // after a missing contig and a region without complete positions are ruled out.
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
      sites.skipped = n < kMinIngroupSequences ? "too few ingroup sequences" : "too many ingroup sequences";
      sites.skipDetail = "the ingroup has " + std::to_string(n) + " sequences; a run takes " +
                         std::to_string(kMinIngroupSequences) + " to " + std::to_string(kMaxIngroupSequences);
    } else {
      // Only a gene that passes every check keeps its sites; a skipped one holds its reason and a
      // default classification.
      sites.classification = std::move(gene.classification);
    }
  };
  try {
    ForEachVcfGene(inputs_.vcf, samples_, rules_, regions_, keep, &warnings);
  } catch (const RefusedInput& refusal) {
    throw UsageError(std::string("--vcf ") + inputs_.vcf + ": " + refusal.what());
  }
}

}  // namespace halvorn
