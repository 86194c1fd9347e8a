#include "scan/scan_divergence.h"

#include <algorithm>
#include <vector>

#include "sim/divergence_time.h"

namespace halvorn {

PooledDivergence PoolScanDivergence(const GeneSource& source, const ScanSettings& settings) {
  std::vector<GeneCounts> counts;
  for (std::size_t i = 0; i < source.Size(); ++i) {
    if (const auto gene = TestableGeneCounts(source.Load(i), settings)) counts.push_back(*gene);
  }
  PooledDivergence pooled;
  pooled.testableGenes = counts.size();
  // Every testable gene has a polymorphism, so the estimate exists once one
  // gene can be tested. The genealogy takes a negative time as 0; the scan
  // records the 0 it simulates with, which `halvorn run --divergence-time`
  // accepts.
  if (!counts.empty()) pooled.time = std::max(0.0, PooledSimulationDivergenceTime(counts));
  return pooled;
}

}  // namespace halvorn
