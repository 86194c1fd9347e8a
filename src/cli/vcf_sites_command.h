// `halvorn sites --vcf`: from variant calls and one gene region to a sites
// file, with a summary of what was counted and the `halvorn run` command to
// analyse it.
//
// The sites file is the one `halvorn sites` writes for an alignment, each site
// line followed by the site's reference position ("12 P chr2:10012"), which
// the sites-file reader ignores. Streams, files and refusals as for an
// alignment (sites_command.h): the sites file to the output path or to `out`,
// the summary to the other stream, the output path checked by the output
// plan before the VCF is read, "halvorn sites: <message>" and exit status 2
// on a refusal, with no file left behind.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "variants/vcf_gene_sites.h"

namespace halvorn {

struct VcfSitesOptions {
  std::string vcfPath;      // --vcf
  VcfSampleChoice samples;  // --outgroup, --ingroup-samples
  VcfSiteRules rules;       // --min-qual, --pass-only, --mask, --variants-only
  std::string region;       // --region CHROM:START-END; or
  std::string genesPath;    // --genes FILE with
  std::string geneName;     // --gene NAME
  std::string feature = "gene";
  std::string name;        // --name: the gene name on the file's first line; empty for the gene's
  std::string outputPath;  // --output; empty: the sites file goes to `out`
  bool force = false;
};

// Returns 0 when the sites file is written, 2 when refused, 217 when it cannot be written.
int RunVcfSitesCommand(const VcfSitesOptions& options, std::ostream& out, std::ostream& err);

// --min-qual's text as a number of 0 or more; nothing when it is not one.
std::optional<double> ParseMinQual(const std::string& text);

// The sites file of one gene: name, count, then "POSITION CLASS CHROM:REFERENCE" lines.
std::string VcfSitesFileText(const std::string& geneName, const VcfGeneSites& gene);

}  // namespace halvorn
