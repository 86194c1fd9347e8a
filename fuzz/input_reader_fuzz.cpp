// Fuzz target: the input file reader, then everything computed from a file
// it accepts (warnings, observed statistics, observed report). Any input must
// either be refused with a FailureStop or give a table that keeps the
// reader's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/output_file.h"
#include "observed/input_reader.h"
#include "observed/observed_report.h"
#include "observed/observed_statistics.h"
#include "statistics/heterogeneity_statistics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> warnings;
  halvorn::ObservedData observed;
  try {
    observed = halvorn::ReadInputFile(in, "fuzz.txt", &warnings);
  } catch (const halvorn::FailureStop&) {
    return 0;
  }
  if (observed.NumPoly < 1 || observed.NumFixed < 1 || observed.NumVarSites != observed.NumPoly + observed.NumFixed ||
      observed.NumVarSites > halvorn::kMaxVarSites) {
    std::abort();
  }
  halvorn::SitePositionWarnings(observed, 2000);
  const halvorn::ObservedStatistics statistics = halvorn::ComputeObservedStatistics(observed);
  halvorn::OutputFile unnamed;  // the report is built in memory and never written
  halvorn::WriteObservedReport(observed, statistics, unnamed);
  return 0;
}
