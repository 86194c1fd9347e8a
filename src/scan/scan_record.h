// Everything a finished (or resumed) scan holds for its outputs: the
// command line, the shared settings and sequence rules, every input with its
// SHA-256, and every gene's outcome in input order with the conservative
// P-values and q-values derived from them.
//
// genes[i].index == i once the scan is complete; inputs and genes have one
// entry per gene. divergenceEstimate is the split pooled over the testable
// genes (4N generations) when the scan made one: under the coalescent model
// with no --divergence-time; it is then also settings.divergenceTime.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scan/alignment_gene_source.h"
#include "scan/gene_analysis.h"
#include "scan/gene_outcome.h"
#include "scan/gene_source.h"
#include "scan/scan_pvalues.h"

namespace halvorn {

struct ScanInput {
  GeneEntry entry;
  std::string sha256;  // "" when the file could not be read
};

// The VCF a scan read its genes from, its gene file and its site rules,
// with the files' SHA-256 ("" when unreadable).
struct ScanVcfInputs {
  std::string vcf, vcfSha256, genes, genesSha256, feature, ingroupSamples, mask, maskSha256;
  std::optional<double> minQual;
  bool passOnly = false;
  bool variantsOnly = false;
};

// The BED or GFF3 file that gave an alignment scan's genes their places
// (--genes without --vcf), matched by gene name, with its SHA-256.
struct ScanPlaceFile {
  std::string path, sha256, feature;
};

struct ScanRecord {
  std::vector<std::string> commandLine;
  ScanSettings settings;
  SequenceRules rules;
  std::vector<ScanInput> inputs;
  std::vector<GeneOutcome> genes;
  ScanSignificance significance;
  std::optional<double> divergenceEstimate;
  std::optional<ScanVcfInputs> vcf;        // set when the genes come from a VCF
  std::optional<ScanPlaceFile> placeFile;  // set when a gene file placed alignment genes
};

}  // namespace halvorn
