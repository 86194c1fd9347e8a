// Fuzz target: the aligned FASTA reader, the classification of its columns
// and the sites text made from them. The input's first line chooses how the
// rest is given and selected, as tab-separated fields:
//   COMPRESSION <TAB> OUTGROUP <TAB> INGROUP <TAB> REGION
// COMPRESSION is "gzip" or "bgzip" to compress the rest before it is read,
// anything else to write it as it is (raw gzip bytes are then read as such);
// an empty OUTGROUP takes the last sequence's name once the file is read.
// The rest of the input is the alignment file. Any input must be refused with
// an RefusedInput or give a classification that keeps its invariants and a
// sites text that the sites-file reader accepts with the same counts.
#include <htslib/bgzf.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_sites.h"
#include "alignment/fasta_alignment.h"
#include "common/errors.h"
#include "fuzz_files.h"
#include "observed/input_reader.h"

namespace {

using halvorn::fuzz_support::Fields;
using halvorn::fuzz_support::ScratchFolder;

void WriteAlignment(const std::string& path, std::string_view content, const std::string& compression) {
  if (compression == "gzip" || compression == "bgzip") {
    BGZF* file = bgzf_open(path.c_str(), compression == "gzip" ? "wg" : "w");
    if (file == nullptr) std::abort();
    if (bgzf_write(file, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
    if (bgzf_close(file) != 0) std::abort();
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) std::abort();
}

void CheckClassification(const halvorn::SiteClassification& c) {
  const halvorn::LongInt used = c.lastColumn - c.firstColumn + 1;
  const bool countsAgree = c.firstColumn >= 1 && c.firstColumn <= c.lastColumn && c.lastColumn <= c.alignmentColumns &&
                           used == c.completeColumns + c.gapColumns + c.missingColumns + c.otherColumns &&
                           static_cast<halvorn::LongInt>(c.sites.size()) == c.polymorphisms + c.fixedDifferences &&
                           c.multiBasePolymorphisms <= c.polymorphisms && c.divergentPolymorphisms <= c.polymorphisms;
  if (!countsAgree) std::abort();
  // A site's position counts the complete columns used, from 1; its column
  // lies in the region; both increase along the sites.
  halvorn::LongInt previousPosition = 0;
  halvorn::LongInt previousColumn = c.firstColumn - 1;
  for (const halvorn::ClassifiedSite& site : c.sites) {
    if (site.position <= previousPosition || site.position > c.completeColumns || site.column <= previousColumn ||
        site.column > c.lastColumn || site.position > site.column - c.firstColumn + 1 ||
        (site.siteClass != 'P' && site.siteClass != 'F')) {
      std::abort();
    }
    previousPosition = site.position;
    previousColumn = site.column;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFolder folder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::vector<std::string> fields = Fields(input.substr(0, lineEnd));
  const std::string_view content = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  const std::string path =
      (folder.Path() / (fields[0] == "gzip" || fields[0] == "bgzip" ? "gene.fa.gz" : "gene.fa")).string();
  WriteAlignment(path, content, fields[0]);

  halvorn::AlignmentSource source;
  source.path = path;
  source.selection.outgroup = fields[1];
  source.selection.ingroup = fields[2];
  source.selection.region = fields[3];
  halvorn::AlignmentSites sites;
  try {
    if (source.selection.outgroup.empty()) {
      source.selection.outgroup = halvorn::ReadFastaAlignment(path).names.back();
    }
    sites = halvorn::MakeAlignmentSites(source);
  } catch (const halvorn::RefusedInput&) {
    std::filesystem::remove(path);
    return 0;
  }
  std::filesystem::remove(path);
  CheckClassification(sites.classification);
  if (sites.geneName != "gene") std::abort();
  (void)halvorn::SummaryText(path, sites);
  (void)halvorn::RunCommandText("gene.sites.txt", sites.classification);

  // `halvorn run --alignment` reads this text as a sites file: it must pass.
  std::istringstream sitesText(sites.sitesText);
  std::vector<std::string> warnings;
  try {
    const halvorn::ObservedData observed = halvorn::ReadInputFile(sitesText, "gene.sites.txt", &warnings);
    if (observed.NumPoly != sites.classification.polymorphisms ||
        observed.NumFixed != sites.classification.fixedDifferences || !warnings.empty()) {
      std::abort();
    }
  } catch (const halvorn::FailureStop&) {
    std::abort();
  }
  return 0;
}
