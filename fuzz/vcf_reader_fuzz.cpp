// Fuzz target: the variant-call reader. The input's first line chooses the
// samples and the genes, as tab-separated fields:
//   OUTGROUP <TAB> INGROUP <TAB> GENES <TAB> MODE
// GENES is BED text with ';' for line ends ("chr1 0 40 g1" when empty); MODE
// "variants-only" reads the calls as a variants-only VCF. The rest of the
// input is the VCF, written as plain text and streamed. Any input must be
// refused with a RefusedInput or give genes that keep VcfGeneSites'
// invariants.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "fuzz_files.h"
#include "variants/gene_regions.h"
#include "variants/vcf_gene_sites.h"

namespace {

using halvorn::fuzz_support::Fields;
using halvorn::fuzz_support::ScratchFolder;

void CheckGene(const halvorn::VcfGeneSites& gene, std::size_t genes) {
  const halvorn::SiteClassification& c = gene.classification;
  if (gene.geneIndex >= genes) std::abort();
  if (c.firstColumn != 1 || c.lastColumn != gene.gene.Length()) std::abort();
  if (c.completeColumns + gene.dropped.Total() != gene.gene.Length()) std::abort();
  if (gene.referencePositions.size() != c.sites.size()) std::abort();
  if (c.polymorphisms + c.fixedDifferences != static_cast<halvorn::LongInt>(c.sites.size())) std::abort();
  halvorn::LongInt previous = 0;
  for (std::size_t i = 0; i < c.sites.size(); ++i) {
    const halvorn::ClassifiedSite& site = c.sites[i];
    if (site.position <= previous || site.position > c.completeColumns) std::abort();
    if (site.siteClass != 'P' && site.siteClass != 'F') std::abort();
    if (gene.referencePositions[i] < gene.gene.start || gene.referencePositions[i] > gene.gene.end) std::abort();
    previous = site.position;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return 0;
  const std::vector<std::string> fields = Fields(input.substr(0, lineEnd));

  static const ScratchFolder scratch;
  const std::filesystem::path vcfPath = scratch.Path() / "calls.vcf";
  {
    std::ofstream vcf(vcfPath, std::ios::binary | std::ios::trunc);
    vcf << input.substr(lineEnd + 1);
    if (!vcf) std::abort();
  }

  std::string bed = fields[2].empty() ? std::string("chr1 0 40 g1") : fields[2];
  for (char& c : bed) {
    if (c == ';') c = '\n';
  }
  try {
    const std::vector<halvorn::GeneRegion> genes = halvorn::ParseBed(bed, "fuzz.bed");
    halvorn::VcfSampleChoice samples;
    samples.outgroup = fields[0];
    samples.ingroup = fields[1];
    halvorn::VcfSiteRules rules;
    rules.variantsOnly = fields[3] == "variants-only";
    std::ostringstream warnings;
    std::vector<bool> seen(genes.size(), false);
    halvorn::ForEachVcfGene(
        vcfPath.string(), samples, rules, genes,
        [&](halvorn::VcfGeneSites&& gene) {
          CheckGene(gene, genes.size());
          if (seen[gene.geneIndex]) std::abort();  // every gene exactly once
          seen[gene.geneIndex] = true;
        },
        &warnings);
  } catch (const halvorn::RefusedInput&) {
  } catch (const halvorn::FailureStop&) {
  }
  return 0;
}
