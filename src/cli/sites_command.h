// `halvorn sites`: from an aligned FASTA file to a sites file, with a summary
// of what was counted and the `halvorn run` command to analyse it.
//
// The sites file goes to the output path, or to `out` when there is none; the
// summary goes to `out` in the first case and to `err` in the second, so the
// file can be piped. The output path is checked by the output plan
// (output/output_plan.h) before the alignment is read, and the file written
// whole and renamed into place. A refusal writes "halvorn sites: <message>"
// to `err`, leaves no file behind and returns exit status 2.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "alignment/alignment_sites.h"
#include "alignment/site_classification.h"
#include "output/output_plan.h"

namespace halvorn {

struct SitesOptions {
  AlignmentSource source;
  std::string outputPath;  // --output; empty: the sites file goes to `out`
  bool force = false;      // --force: replace an existing output file
};

// Returns 0 when the sites file is written, 2 when refused, 217 when it
// cannot be written (standard output included), 128 + N after stop signal N
// (heard while the alignment is read, and last before anything is written,
// so a stop leaves every file as it was).
int RunSitesCommand(const SitesOptions& options, std::ostream& out, std::ostream& err);

// The last step of either source: the sites file into its planned output, or
// onto `out` when there is none (a failed write there is exit 217), then the
// summary and the `halvorn run` command that analyses the file. Returns the
// exit status.
int DeliverSitesFile(const std::optional<PlannedOutput>& output, const std::string& outputPath,
                     const std::string& sitesText, const std::string& summary, const std::string& defaultPath,
                     const SiteClassification& classification, std::ostream& out, std::ostream& err);

}  // namespace halvorn
