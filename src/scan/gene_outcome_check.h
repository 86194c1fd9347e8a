// Whether a gene's outcome read back (a journal line, a shard's gene) can be
// the outcome a scan with the given settings made: a record edited or
// damaged by hand is refused before it reaches a table, never merged into
// P-values outside 0 to 1.
#pragma once

#include <optional>
#include <string>

#include "scan/gene_analysis.h"
#include "scan/gene_outcome.h"

namespace halvorn {

// What is wrong with `gene` for a scan run with `settings`, or none: its
// seed must be the one derived from the scan's seed and its name, its B the
// scan's, every k within 0 to B, a tested gene one parameter per
// recombination value and its counts not negative.
std::optional<std::string> GeneOutcomeProblem(const GeneOutcome& gene, const ScanSettings& settings);

}  // namespace halvorn
