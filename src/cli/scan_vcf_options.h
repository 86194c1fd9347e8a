// The VCF options of `halvorn scan` as typed, and their check into the
// request the scan's VCF gene source takes (scan/vcf_gene_source.h).
#pragma once

#include <string>
#include <vector>

#include "scan/vcf_gene_source.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace halvorn {

// The VCF options of `halvorn scan`, as typed.
struct ScanVcfOptions {
  std::string vcf, genes, ingroupSamples, minQual, mask;
  std::string feature = "gene";
  bool passOnly = false;
  bool variantsOnly = false;
  std::vector<CLI::Option*> vcfOnly;     // the options that need --vcf
  CLI::Option* featureOption = nullptr;  // --feature, which needs --genes
};

void DefineScanVcfOptions(CLI::App& scan, ScanVcfOptions& options);

// Throws UsageError on a bad --min-qual.
VcfScanRequest CheckScanVcfOptions(const ScanVcfOptions& options);

}  // namespace halvorn
