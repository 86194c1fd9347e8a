/*
 * Loads a demography file into a record and compares its species split with the one estimated from
 * the data. The file is read into memory once, and both the digest and the model come from that
 * same text. Problems with opening, size or content become usage errors that begin with the option
 * and path.
 */
#include "cli/demography_option.h"

#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "demography/demes_graph.h"
#include "demography/split_model.h"
#include "output/file_digest.h"
#include "records/number_text.h"

namespace halvorn {

namespace {

// Large enough for any demographic model; a bigger file is not one.
constexpr std::streamoff kMaxDemesFileBytes = std::streamoff{16} * 1024 * 1024;

}  // namespace

DemographyRecord LoadDemography(const std::string& path, const std::optional<std::string>& ingroupDeme,
                                const std::optional<std::string>& outgroupDeme) {
  const std::string option = "--demography " + path;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError(option + ": cannot open the file; it takes a Demes file (YAML)");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw UsageError(option + ": cannot read the file");
  const std::string text = bytes.str();
  // A file of exactly 16777216 bytes still passes; one byte more is refused before any parsing.
  if (static_cast<std::streamoff>(text.size()) > kMaxDemesFileBytes) {
    throw UsageError(option + ": the file is larger than a Demes model (16 MiB)");
  }
  DemographyRecord record;
  record.path = path;
  // Hashing the text in memory, not the file again, ties the recorded digest to the very bytes
  // parsed below, even if the file changes meanwhile.
  std::istringstream again(text);
  record.sha256 = Sha256Hex(again, path);
  // Parsing and the choice of demes both sit inside the try, so a DemesError from either gets the
  // option and path in front.
  try {
    const TwoSpeciesModel model = ChooseTwoSpecies(ReadDemesGraph(text), ingroupDeme, outgroupDeme);
    record.ingroup = model.ingroup;
    record.outgroup = model.outgroup;
    record.ancestor = model.ancestor;
    record.ingroupSize = model.ingroupSize;
    record.splitGenerations = model.splitGenerations;
    record.history = model.history;
  } catch (const DemesError& error) {
    throw UsageError(option + ": " + error.what());
  }
  return record;
}

std::string DemographySplitWarning(const DemographyRecord& demography, double estimate) {
  const double split = demography.history.splitTime;
  // The test works in both directions and includes the limits: with a split of 3, estimates from
  // 1.5 to 6 give no warning, while 1 or 7 does. An estimate of 0 against a positive split also
  // warns.
  if (estimate <= 2.0 * split && split <= 2.0 * estimate) return {};
  return "Warning: the data estimate the split of the species " + ShortestReal(estimate) +
         " x 4N generations ago, the demography " + ShortestReal(split) +
         " (more than a factor of 2 apart); the run simulates the demography's.\n";
}

}  // namespace halvorn
