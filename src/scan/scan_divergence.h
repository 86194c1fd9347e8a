// The divergence time a scan simulates every gene with under the coalescent
// null model when none is given: one estimate pooled over all the genes that
// can be tested (PooledSimulationDivergenceTime over each gene's n, P and F),
// made in a first pass that classifies every gene before any replicate runs.
//
// It owns no data: the pass loads one gene at a time and keeps only its
// three counts, so memory scales with one gene.
#pragma once

#include <cstddef>
#include <optional>

#include "scan/gene_analysis.h"
#include "scan/gene_source.h"

namespace halvorn {

struct PooledDivergence {
  std::optional<double> time;  // 4N generations; nothing when no gene can be tested
  std::size_t testableGenes = 0;
};

// The estimate over every gene of `source` that `settings` let be tested.
PooledDivergence PoolScanDivergence(const GeneSource& source, const ScanSettings& settings);

}  // namespace halvorn
