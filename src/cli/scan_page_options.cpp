/*
 * Declares the scan's page and figure options to CLI11, which writes the typed text into the
 * ScanPageOptions fields when it parses. The values stay text here; PlanScanPage checks them
 * afterwards.
 */
#include <CLI/CLI.hpp>

#include "cli/scan_html.h"

namespace halvorn {

// CLI11 keeps references to the fields, so `options` must stay in place until parsing is over.
void DefineScanPageOptions(CLI::App& scan, ScanPageOptions& options) {
  scan.add_option("--html", options.html,
                  "Write one self-contained HTML page of the scan here: settings, inputs, the gene table (sortable, "
                  "filterable), the genome figures and a section per gene with q below --figure-q")
      ->type_name("PATH");
  scan.add_option("--figures-dir", options.figuresDir,
                  "Write the genome figures (genome_manhattan, genome_qq, genome_histogram) and, for each gene with "
                  "q below --figure-q (every tested gene when there are at most 12), GENE.window and GENE.null to "
                  "DIR, made if missing")
      ->type_name("DIR");
  // Cleared so that a second call leaves no pointers from an earlier one. The app owns the options
  // pointed to, so it must outlive their use in PlanScanPage, which asks each whether it was
  // given.
  options.figureOnly.clear();
  options.figureOnly.push_back(
      scan.add_option("--figure-test", options.figureTest,
                      "The test of the genome figures and of --figure-q: max_g (default), runs, ks, avg_g, or all "
                      "(a panel per test; a gene's q in any test counts). Only with --html or --figures-dir")
          ->type_name("TEST"));
  options.figureOnly.push_back(scan.add_option("--figure-format", options.figureFormat,
                                               "The format of --figures-dir's files: svg (default), png, pdf")
                                   ->type_name("FORMAT"));
  options.figureOnly.push_back(
      scan.add_option("--figure-q", options.figureQ,
                      "Genes with a q-value at most this get a section on the page and figures (default 0.05). Only "
                      "with --html or --figures-dir")
          ->type_name("Q"));
}

}  // namespace halvorn
