// Fuzz target: the gene-region readers (BED, GFF3 and --region text). The
// input's first line is the GFF3 feature type to select ("gene" when empty);
// the rest is read as a gene file, as the format detection chooses, and its
// first line also as --region text. Any input must be refused with a
// RefusedInput or give regions that keep GeneRegion's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/errors.h"
#include "variants/gene_regions.h"

namespace {

void CheckRegion(const halvorn::GeneRegion& region) {
  if (region.pieces.empty() || region.start < 1 || region.start > region.end) std::abort();
  if (region.pieces.front().start != region.start || region.pieces.back().end != region.end) std::abort();
  halvorn::LongInt length = 0;
  for (std::size_t i = 0; i < region.pieces.size(); ++i) {
    const halvorn::GenePiece& piece = region.pieces[i];
    if (piece.start < 1 || piece.start > piece.end) std::abort();
    // Sorted, non-overlapping and non-adjacent.
    if (i > 0 && piece.start <= region.pieces[i - 1].end + 1) std::abort();
    length += piece.end - piece.start + 1;
  }
  if (region.Length() != length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  std::string feature = input.substr(0, lineEnd);
  if (feature.empty()) feature = "gene";
  const std::string text = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);

  try {
    const std::vector<halvorn::GeneRegion> regions =
        halvorn::DetectGeneFileFormat(text) == halvorn::GeneFileFormat::kGff3
            ? halvorn::ParseGff3(text, feature, "fuzz.gff3")
            : halvorn::ParseBed(text, "fuzz.bed");
    for (const halvorn::GeneRegion& region : regions) CheckRegion(region);
  } catch (const halvorn::RefusedInput&) {
  }
  try {
    CheckRegion(halvorn::ParseRegionText(text.substr(0, text.find('\n'))));
  } catch (const halvorn::RefusedInput&) {
  }
  return 0;
}
