// The P-values and q-values of a scan's table.
//
// A test's P-value for one recombination parameter is TailPValue
// (significance/tail_counts.h): (k + 1) / (B + 1), with k the replicates at
// least as extreme as the data out of B, so it is never 0; with sequential
// stopping, H / b for a test that stopped at H exceedances after b
// replicates, and (k + 1) / (b + 1) for one that reached the cap. A gene's P-value for a test is the largest over the
// parameters (the conservative choice: the data must look extreme under every parameter). q-values are
// Benjamini-Hochberg's, per test, over the genes that have that P-value: with m such P-values in ascending order p(1)
// <=
// ... <= p(m), q(i) = min over j >= i of m p(j) / j, capped at 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "scan/gene_outcome.h"
#include "significance/heterogeneity_test.h"

namespace halvorn {

// The P-value of one test of one parameter of `gene`, which holds its k.
double ParameterP(const GeneOutcome& gene, const ParameterOutcome& parameter, std::size_t test);

// The largest P over the gene's parameters; none for a skipped gene or a test without counts.
std::optional<double> ConservativeP(const GeneOutcome& gene, std::size_t test);

// q-values for `p` (any order); entries without a P get none, and m counts only the others.
std::vector<std::optional<double>> BenjaminiHochberg(const std::vector<std::optional<double>>& p);

// The conservative P and the q of every gene and test, in the genes' order.
struct ScanSignificance {
  std::vector<std::array<std::optional<double>, kTestCount>> p;
  std::vector<std::array<std::optional<double>, kTestCount>> q;
};

ScanSignificance SummariseSignificance(const std::vector<GeneOutcome>& genes);

// With a fixed B, the smallest P-value is 1 / (B + 1) and a gene alone at
// that floor among m has q = m / (B + 1): none can reach q <= 0.05 unless
// B + 1 >= 20 m. The warning line for that case (ended by a newline), or
// "" when B is large enough or m is 0.
std::string FixedReplicatesWarning(LongInt replicates, std::size_t testableGenes);

}  // namespace halvorn
