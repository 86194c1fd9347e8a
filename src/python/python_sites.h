// A gene's variable sites as the Python module holds them (halvorn.Sites):
// the gene's name, each site's position and class ('P' a polymorphism, 'F' a
// fixed difference) in order along the gene, the ingroup's number of
// sequences and the gene's length, what a sites file and the options
// --sequences and --length give `halvorn run`. Sites from an alignment or
// from variant calls also keep how their columns were counted.
//
// Invariants: positions.size() == kinds.size(), every kind is 'P' or 'F'.
// Nothing more is checked here: a run refuses what `halvorn run` refuses
// (no polymorphism, a length out of range, ...), with its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "common/stop_source.h"
#include "results/gene_result.h"

namespace halvorn::python {

struct Sites {
  std::string name = "gene";
  std::vector<LongInt> positions;
  std::string kinds;
  LongInt sequences = 0;
  LongInt length = 0;
  std::string source;                       // the alignment's path; empty for sites made otherwise
  std::optional<AlignmentCounts> counting;  // the columns' counts, for sites from an alignment or calls

  LongInt Polymorphisms() const;
  LongInt FixedDifferences() const;
  // The sites file `halvorn run --input` reads: the name, the count, one "POSITION CLASS" line a site.
  std::string Text() const;
};

// Checks the invariants (ValueError-worthy: throws UsageError) and makes the sites.
Sites MakeSites(std::string name, std::vector<LongInt> positions, std::string kinds, LongInt sequences, LongInt length);

// The sites `halvorn sites` takes from an aligned FASTA file. The outgroup is
// `outgroup` by name or else the first sequence whose name contains
// `outgroupMatch`; the ingroup every other sequence, or those whose names
// contain `ingroupMatch`. Throws UsageError with the command's message.
Sites SitesFromAlignment(const std::string& path, const std::string& outgroup, const std::string& outgroupMatch,
                         const std::string& ingroupMatch, const std::string& region, const std::string& name,
                         const StopSource* stop);

// Alleles of one gene's variants, as numbers: 0 to 3, -1 for a missing call.
struct HaplotypeCalls {
  std::vector<LongInt> positions;     // 1-based within the gene, ascending
  std::vector<std::int64_t> ingroup;  // variants x haplotypes, row by row
  std::size_t haplotypes = 0;
  std::vector<std::int64_t> outgroup;  // variants x outgroupCopies, row by row
  std::size_t outgroupCopies = 1;
  LongInt length = 0;  // the gene's positions; unlisted ones are complete and invariant
};

// The sites `halvorn sites --vcf --variants-only` takes from the same calls:
// they are written as a VCF (alleles 0..3 as the bases A, C, G, T; each
// ingroup haplotype a haploid sample, the outgroup one sample with
// outgroupCopies alleles) and read back by the variant-call reader.
Sites SitesFromHaplotypes(const HaplotypeCalls& calls, const std::string& name);

}  // namespace halvorn::python
