// Genes read out of variant calls as a scan's gene source: the regions of a
// BED or GFF3 file, each gene's sites classed from a VCF by the rules of
// `halvorn sites --vcf`.
//
// The gene file is read when the source is made (names and regions only);
// Read then makes one pass over the VCF (one indexed query per gene with an
// index) and keeps, per gene, only its classified sites, in gene-file order,
// so memory scales with the genes' variable sites, never with the VCF. Each
// gene's source is "VCF:CHROM:START-END" (1-based, both included). A gene on
// a chromosome the VCF lacks, or whose ingroup count is out of range, is a
// skipped gene; the other refusals (no P, no F, too short) are the scan's.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scan/gene_source.h"
#include "scan/scan_record.h"
#include "variants/gene_regions.h"
#include "variants/vcf_gene_sites.h"

namespace halvorn {

// The VCF a scan reads and its site rules, checked: minQual is a number of
// 0 or more when set; feature names the GFF3 type that makes a gene.
struct VcfScanRequest {
  std::string vcf, genes, ingroupSamples, mask;
  std::string feature = "gene";
  std::optional<double> minQual;
  bool passOnly = false;
  bool variantsOnly = false;
};

class VcfGeneSource final : public GeneSource {
 public:
  // Reads the gene file; throws UsageError on a bad gene file.
  VcfGeneSource(const VcfScanRequest& request, const std::string& outgroup);

  const std::vector<GeneEntry>& Entries() const { return entries_; }
  // The inputs and rules the scan's identity and JSON record.
  const ScanVcfInputs& Inputs() const { return inputs_; }
  // Reads the VCF; throws UsageError when htslib or the sample choice refuses it.
  void Read(std::ostream& warnings);

  std::size_t Size() const override { return entries_.size(); }
  const GeneEntry& Entry(std::size_t index) const override { return entries_.at(index); }
  GeneSites Load(std::size_t index) const override { return genes_.at(index); }

 private:
  std::vector<GeneRegion> regions_;
  std::vector<GeneEntry> entries_;
  std::vector<GeneSites> genes_;
  VcfSampleChoice samples_;
  VcfSiteRules rules_;
  ScanVcfInputs inputs_;
};

}  // namespace halvorn
