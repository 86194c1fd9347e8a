// From an aligned FASTA file to the text of a sites file, and the summary of
// what was counted.
//
// The sites file is the input file of `halvorn run`: the gene name on its
// first line, the number of variable sites on the second, then one line
// "POSITION P column C" or "POSITION F column C" per site in column order,
// every line ended by LF. POSITION numbers the site among the complete
// columns used (1 to completeColumns), the length `halvorn run` is given,
// since only a complete column could hold a site; C is its alignment column,
// which the sites-file reader passes over. `halvorn sites` writes this text to a file; `halvorn run --alignment`
// reads the very same text from memory, so both give the same report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "observed/observed_data.h"

namespace halvorn {

struct AlignmentSource {
  std::string path;                                    // the aligned FASTA file
  AlignmentSelection selection;                        // --outgroup, --ingroup, --region
  std::string geneName;                                // --name; empty for DefaultGeneName(path)
  std::uint64_t maxBytes = kDefaultMaxAlignmentBytes;  // --max-alignment-size
  const StopSource* stop = nullptr;                    // heard while reading and classifying
  // In place of selection.outgroup: the first sequence whose name contains
  // this text; in place of selection.ingroup: every sequence but the
  // outgroup whose name contains this one. The scan's rules, so that a row
  // of a scan can be run again with the scan's own options.
  std::string outgroupMatch{};
  std::string ingroupMatch{};
  // With outgroupMatch: every sequence whose name contains it is the
  // outgroup (the whole outgroup sample, selection.outgroupSample), not the
  // first alone.
  bool outgroupAll = false;
};

struct AlignmentSites {
  std::string geneName;
  SiteClassification classification;
  std::string sitesText;  // the sites file, byte for byte
};

// Reads, classifies and checks the alignment; every refusal is an
// RefusedInput, so a result can always be analysed.
AlignmentSites MakeAlignmentSites(const AlignmentSource& source);
// The same from the open file `fd` (the caller's, read from where it stands).
AlignmentSites MakeAlignmentSites(const AlignmentSource& source, int fd);

// The file name without its folder and extensions: a compression extension
// (.gz, .bgz, .bgzf) and then one more, "data/adh.fa.gz" -> "adh". A name
// that would be left empty is kept whole.
std::string DefaultGeneName(const std::string& path);

// "data/adh.fa.gz" -> "adh.sites.txt", in the current folder.
std::string DefaultSitesPath(const std::string& alignmentPath);

std::string SitesFileText(const std::string& geneName, const std::vector<ClassifiedSite>& sites);

// The observed table of `sites` as a value: what reading SitesFileText(
// geneName, sites) back gives (the name cut to the reader's
// kMaxGeneNameLength), without the text in between. `geneName` is one line
// and `sites` holds a site of each class, as MakeAlignmentSites and a
// testable scan gene guarantee.
ObservedData ObservedSites(const std::string& geneName, const std::vector<ClassifiedSite>& sites);

// What was counted, one fact a line, each ended by LF.
std::string SummaryText(const std::string& alignmentPath, const AlignmentSites& sites);

// The `halvorn run` command that analyses the sites file at `sitesPath`:
// the ingroup size as --sequences and the complete columns as --length.
// With a length `halvorn run` does not take, a second line says so.
std::string RunCommandText(const std::string& sitesPath, const SiteClassification& classification);

}  // namespace halvorn
