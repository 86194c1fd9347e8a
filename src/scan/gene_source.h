// Where a scan's genes come from: a source lists its genes in input order
// and, asked for gene i, yields its name, its source path and its classified
// sites, or the reason it cannot be tested.
//
// Aligned FASTA files are one source (scan/alignment_gene_source.h); a source
// reading genes out of a VCF file would be another. Load may be called from
// several threads at once, for different genes, and reads only its own
// gene's input, so memory scales with one gene.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "alignment/site_classification.h"
#include "common/numeric_types.h"
#include "scan/gene_locus.h"

namespace halvorn {

// One gene of the input: its name (unique in the scan), its source path and,
// when known, its place on the genome.
struct GeneEntry {
  std::string name;
  std::string source;
  std::optional<GeneLocus> locus = std::nullopt;
};

// What a source gives for one gene: the classification of its columns, or a
// short reason ("missing outgroup", "unreadable file") and its details.
struct GeneSites {
  GeneEntry entry;
  std::optional<SiteClassification> classification;
  std::string skipped;
  std::string skipDetail;
  // What the sequence selection picked, as far as it got: the outgroup's
  // name ("" when none was found) and the ingroup's size (none when unknown).
  std::string outgroupName;
  std::optional<LongInt> ingroupCount;
};

class GeneSource {
 public:
  virtual ~GeneSource() = default;
  virtual std::size_t Size() const = 0;
  virtual const GeneEntry& Entry(std::size_t index) const = 0;
  virtual GeneSites Load(std::size_t index) const = 0;
};

}  // namespace halvorn
