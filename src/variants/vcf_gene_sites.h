// The variable sites of genes read from variant calls (VCF, VCF.gz or BCF):
// which samples are used, which positions are complete, how each complete
// position is classed, and why the others were dropped.
//
// One gene at a time: ForEachVcfGene reads the calls of each gene region and
// hands the gene's VcfGeneSites to a callback, then forgets it. With an index
// (.tbi or .csi beside a bgzipped VCF, .csi beside a BCF) it makes one
// indexed query per gene; without, one streaming pass over the whole file
// serves every gene. Either way it holds the genes open at the current
// position only, a byte per position of each, never a chromosome.
//
// The rules (vcf_rules.h states them for users): only SNP records count
// (REF one base A, C, G or T; every ALT one such base, or '.', or the
// symbolic <*> or <NON_REF> that no chosen genotype calls); other records
// (indels, structural variants) are counted and ignored. At each position the
// first SNP record decides; later ones are counted as duplicates. A position
// is complete when its record passes the filters (--mask, --pass-only,
// --min-qual), every ingroup genotype is called, and the outgroup's genotype
// is called and homozygous. A complete position is P when the ingroup's
// genotypes hold two or more bases, F when they hold one and the outgroup
// another, invariant otherwise. Each dropped position is counted under the
// first rule it fails, in the order of VcfDroppedPositions' fields.
//
// Invariants of a VcfGeneSites: classification.firstColumn is 1 and
// classification.lastColumn is gene.Length() (positions are counted along
// the gene's pieces, 1 = the gene's first base); completeColumns is the
// gene's length for `halvorn run`; completeColumns + dropped.Total() ==
// gene.Length(); referencePositions[i] is the reference position of
// classification.sites[i]; classification.ingroupNames has one entry per
// ingroup sequence (a diploid sample's name twice, as NAME:1 and NAME:2), so
// its size is n.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "alignment/site_classification.h"
#include "common/numeric_types.h"
#include "variants/gene_regions.h"

namespace halvorn {

// The samples, as typed on the command line.
struct VcfSampleChoice {
  std::string outgroup;  // required: one sample's name
  // A file of sample names (one a line, '#' lines skipped) when a file of
  // that name exists, else names separated by commas; empty for every
  // sample but the outgroup.
  std::string ingroup;
};

struct VcfSiteRules {
  std::optional<double> minQual;  // --min-qual: drop records with a lower or missing QUAL
  bool passOnly = false;          // --pass-only: drop records whose FILTER is neither PASS nor '.'
  std::string maskPath;           // --mask: a BED of positions to drop; empty for none
  // --variants-only: every position of a gene without a SNP record counts as
  // complete and invariant (the VCF lists only variable positions).
  bool variantsOnly = false;
};

// Positions of a gene that are not complete, each under the first cause.
struct VcfDroppedPositions {
  LongInt masked = 0;                // inside --mask
  LongInt notListed = 0;             // no SNP record (all-sites VCF only)
  LongInt filtered = 0;              // FILTER not PASS, with --pass-only
  LongInt lowQuality = 0;            // QUAL below --min-qual or missing
  LongInt ingroupMissing = 0;        // an ingroup genotype not called (./., or a '.' allele)
  LongInt outgroupMissing = 0;       // the outgroup's genotype not called
  LongInt outgroupHeterozygous = 0;  // the outgroup's genotype called but heterozygous
  // A genotype calls a symbolic allele, or the ingroup's ploidy differs from
  // the gene's first complete position (n must be one number per gene).
  LongInt otherGenotype = 0;

  LongInt Total() const;
};

struct VcfGeneSites {
  std::size_t geneIndex = 0;  // the gene's index in the list given to ForEachVcfGene
  GeneRegion gene;
  bool chromosomeInVcf = true;  // false: the VCF has no such contig; every position counts as not listed
  // The classes as for an alignment: positions counted along the gene from
  // 1; missingColumns counts notListed, ingroupMissing and outgroupMissing,
  // otherColumns the other drops, gapColumns is 0.
  SiteClassification classification;
  std::vector<Position> referencePositions;  // parallel to classification.sites
  VcfDroppedPositions dropped;
  LongInt nonSnpRecords = 0;     // indels and other records inside the gene, ignored
  LongInt duplicateRecords = 0;  // SNP records after the first at one position, ignored

  LongInt Sequences() const { return static_cast<LongInt>(classification.ingroupNames.size()); }
};

// What was read, for the summary.
struct VcfReadSummary {
  std::vector<std::string> ingroupSamples;
  std::string outgroupSample;
  std::vector<std::string> contigs;  // the VCF's contigs (header, index, or as met while streaming)
  bool indexed = false;
  LongInt recordsRead = 0;
};

using VcfGeneCallback = std::function<void(VcfGeneSites&&)>;

// Reads the genes' calls and hands every gene to `onGene` exactly once:
// in the order given with an index, in the VCF's order without one (genes on
// one chromosome by start; geneIndex says which). Refuses (VariantsError,
// before any callback) a file htslib cannot read as VCF or BCF, an unknown,
// repeated or misplaced sample name, a VCF without GT, a mask that cannot be
// read, and genes none of whose chromosomes the VCF has (naming its contigs);
// while reading, an unsorted VCF without an index. `warnings`, when given,
// receives the --variants-only caveat.
VcfReadSummary ForEachVcfGene(const std::string& vcfPath, const VcfSampleChoice& samples, const VcfSiteRules& rules,
                              const std::vector<GeneRegion>& genes, const VcfGeneCallback& onGene,
                              std::ostream* warnings = nullptr);

}  // namespace halvorn
