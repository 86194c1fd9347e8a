/*
 * Declares the variant-call options of a scan and later turns what was typed into one request.
 * DefineScanVcfOptions binds each option to a field of ScanVcfOptions, the parse fills those
 * fields, and CheckScanVcfOptions reads them, so it has to run after the parse. The minimum
 * quality stays text until that check, which also refuses a missing gene file.
 */
#include "cli/scan_vcf_options.h"

#include <CLI/CLI.hpp>

#include "cli/vcf_sites_command.h"
#include "common/errors.h"

namespace halvorn {

// CLI11 keeps references to the fields and writes through them while parsing, so `options` must
// stay alive and in place until the parse ends.
void DefineScanVcfOptions(CLI::App& scan, ScanVcfOptions& options) {
  scan.add_option("--vcf", options.vcf,
                  "Read the genes out of variant calls (VCF, bgzipped VCF or BCF) in place of alignments, with "
                  "--genes and --outgroup SAMPLE; the rules of 'halvorn sites --vcf'")
      ->type_name("FILE");
  // Gathers the options that mean nothing without --vcf; --genes and --feature stay out because a
  // gene file can also give places to alignments.
  const auto vcfOnly = [&options](CLI::Option* option) { options.vcfOnly.push_back(option); };
  scan.add_option("--genes", options.genes,
                  "With --vcf: a BED or GFF3 file of the genes, one row each. With alignments: the genes' places "
                  "(chrom, start, end), each gene taking the place of the row with its name")
      ->type_name("BED|GFF3");
  vcfOnly(scan.add_option("--ingroup-samples", options.ingroupSamples,
                          "With --vcf: the ingroup samples, a file of names (one a line) or names separated by commas "
                          "(default: every sample but the outgroup)")
              ->type_name("FILE|NAMES"));
  // The field starts as "gene", so its text cannot tell whether --feature was typed; the kept
  // pointer can.
  options.featureOption = scan.add_option("--feature", options.feature,
                                          "With --genes in GFF3: the feature type that makes a gene (default: gene; "
                                          "CDS joins the CDS pieces of one Parent)")
                              ->type_name("TYPE");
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

VcfScanRequest CheckScanVcfOptions(const ScanVcfOptions& options) {
  if (options.genes.empty()) throw UsageError("--vcf needs --genes BED|GFF3, the genes to scan");
  VcfScanRequest request;
  request.vcf = options.vcf;
  request.genes = options.genes;
  request.ingroupSamples = options.ingroupSamples;
  request.mask = options.mask;
  request.feature = options.feature;
  // Empty text means no limit was asked for and leaves request.minQual at its default; a typed "0"
  // still goes through the parse.
  if (!options.minQual.empty()) {
    request.minQual = ParseMinQual(options.minQual);
    if (!request.minQual) throw BadValue("--min-qual", options.minQual, "a number of 0 or more");
  }
  request.passOnly = options.passOnly;
  request.variantsOnly = options.variantsOnly;
  return request;
}

}  // namespace halvorn
