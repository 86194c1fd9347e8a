// `halvorn sites`: from an aligned FASTA file to a sites file, with a summary
// of what was counted and the `halvorn run` command to analyse it.
//
// The sites file goes to the output path, or to `out` when there is none; the
// summary goes to `out` in the first case and to `err` in the second, so the
// file can be piped. A refusal writes "halvorn sites: <message>" to `err`,
// leaves no file behind and returns exit status 2.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "alignment/alignment_sites.h"

namespace halvorn {

struct SitesOptions {
  AlignmentSource source;
  std::string outputPath;  // --output; empty: the sites file goes to `out`
  bool force = false;      // --force: replace an existing output file
};

// Returns 0 when the sites file is written, kUsageExitStatus (2) when refused.
int RunSitesCommand(const SitesOptions& options, std::ostream& out, std::ostream& err);

// Writes `text` to a new file at `path` in the same folder, then moves it into
// place, so a failure leaves neither a partial file nor a changed old one.
// An existing file is replaced only when `replace`; refusals are AlignmentErrors.
void WriteWholeFile(const std::string& path, std::string_view text, bool replace);

}  // namespace halvorn
