/*
 * Compares one gene's outcome with a scan's settings and returns a message for the first mismatch.
 * The order matters: B and H are first shown to equal the scan's, so the later limits on k and b
 * can be taken from the gene itself. A skipped gene leaves after the check of its counts, needing
 * only an empty parameter list. The R values, observed statistics and FDR decisions are not
 * compared.
 */
#include "scan/gene_outcome_check.h"

#include <algorithm>
#include <initializer_list>

#include "scan/gene_seed.h"

namespace halvorn {

std::optional<std::string> GeneOutcomeProblem(const GeneOutcome& gene, const ScanSettings& settings) {
  const std::string of = "gene '" + gene.gene + "'";
  // The seed is derived again from the name, so a changed name shows up here as a wrong seed.
  if (gene.seed != GeneSeed(settings.seed, gene.gene)) {
    return of + " has seed " + std::to_string(gene.seed) + ", not the one its name and the scan's seed give";
  }
  if (gene.replicates != settings.replicates) {
    return of + " has " + std::to_string(gene.replicates) + " replicates, the scan " +
           std::to_string(settings.replicates);
  }
  if (gene.exceedances != settings.exceedances) {
    return of + " stops its tests at " + std::to_string(gene.exceedances) + " exceedances, the scan at " +
           std::to_string(settings.exceedances);
  }
  const auto counts = {gene.sequences,        gene.completeColumns,   gene.polymorphisms,
                       gene.fixedDifferences, gene.gapColumns,        gene.missingColumns,
                       gene.otherColumns,     gene.outgroupSequences, gene.outgroupPolymorphisms};
  if (std::any_of(counts.begin(), counts.end(), [](LongInt count) { return count < 0; })) {
    return of + " has a negative count of sequences, columns or sites";
  }
  if (!gene.Tested()) {
    if (!gene.parameters.empty()) return of + " is skipped yet has results";
    return std::nullopt;
  }
  if (gene.parameters.size() != settings.ParameterCount()) {
    return of + " has results for " + std::to_string(gene.parameters.size()) + " recombination values, the scan " +
           std::to_string(settings.ParameterCount());
  }
  for (const ParameterOutcome& parameter : gene.parameters) {
    for (std::size_t t = 0; t < kTestCount; ++t) {
      const std::optional<LongInt>& k = parameter.k[t];
      const std::optional<LongInt>& b = parameter.b[t];
      // A missing k passes, as for the G tests of a gene whose data allow none.
      if (k && (*k < 0 || *k > gene.replicates)) {
        return of + " has a count k of " + std::to_string(*k) + ", outside 0 to B = " + std::to_string(gene.replicates);
      }
      // With sequential stopping b goes with k, within k to the cap, and k stops at H.
      if (b.has_value() != (k.has_value() && gene.exceedances > 0)) {
        return of + " has a count b of replicates used where it has no count k, or none where it has one";
      }
      // With B = 1000 and H = 10, k = 10 of b = 250 passes, while k = 11 fails on H and b = 1001
      // on B. With a fixed B there is no b here, so H = 0 is not held against k.
      if (b && (*b < *k || *b > gene.replicates || *k > gene.exceedances)) {
        return of + " has k = " + std::to_string(*k) + " of b = " + std::to_string(*b) +
               " replicates used, outside k <= b <= B = " + std::to_string(gene.replicates) +
               " and k <= H = " + std::to_string(gene.exceedances);
      }
    }
  }
  return std::nullopt;
}

}  // namespace halvorn
