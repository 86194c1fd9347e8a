/*
 * Turns the exceedance counts of a scan's genes into P-values and q-values. SummariseSignificance
 * works one test at a time: ConservativeP reduces a gene's parameters to one P, and
 * BenjaminiHochberg then adjusts that column across the genes. A missing P stays an empty entry in
 * both steps, so rows keep lining up with the genes passed in. FixedReplicatesWarning needs no
 * outcomes, only the replicate and gene counts.
 */
#include "scan/scan_pvalues.h"
#include "significance/tail_counts.h"

#include <algorithm>
#include <numeric>

namespace halvorn {

double ParameterP(const GeneOutcome& gene, const ParameterOutcome& parameter, std::size_t test) {
  return TailPValue(parameter.k.at(test).value_or(0), parameter.Used(test, gene.replicates), gene.exceedances);
}

std::optional<double> ConservativeP(const GeneOutcome& gene, std::size_t test) {
  if (!gene.Tested() || gene.parameters.empty()) return std::nullopt;
  std::optional<double> largest;
  for (const ParameterOutcome& parameter : gene.parameters) {
    // One parameter without a count leaves the gene without a P, since the largest of the others
    // could understate it.
    if (!parameter.k[test]) return std::nullopt;
    const double p = ParameterP(gene, parameter, test);
    if (!largest || p > *largest) largest = p;
  }
  return largest;
}

std::vector<std::optional<double>> BenjaminiHochberg(const std::vector<std::optional<double>>& p) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i]) order.push_back(i);
  }
  // Ascending P; ties keep the input order, which does not change any q.
  std::stable_sort(order.begin(), order.end(), [&p](std::size_t a, std::size_t b) { return *p[a] < *p[b]; });
  std::vector<std::optional<double>> q(p.size());
  const auto m = static_cast<long double>(order.size());
  // Starting at 1 caps every q. Going from the largest P down, the running minimum keeps q from
  // falling as P rises: P-values 0.01, 0.03, 0.04 give 0.04 at rank 3, min(0.04, 0.045) = 0.04 at
  // rank 2 and 0.03 at rank 1.
  long double running = 1.0L;
  for (std::size_t rank = order.size(); rank >= 1; --rank) {
    const std::size_t i = order[rank - 1];
    running = std::min(running, m * static_cast<long double>(*p[i]) / static_cast<long double>(rank));
    q[i] = static_cast<double>(running);
  }
  return q;
}

std::string FixedReplicatesWarning(LongInt replicates, std::size_t testableGenes) {
  const auto needed = static_cast<long long>(testableGenes) * 20;
  // For 100 testable genes needed is 2000, so 1999 replicates pass silently and 1998 warn.
  if (testableGenes == 0 || replicates + 1 >= needed) return {};
  return "halvorn scan: warning: with " + std::to_string(replicates) + " replicates no gene alone among the " +
         std::to_string(testableGenes) +
         " testable ones can reach q <= 0.05, because its P-value is at least 1/(B + 1) " +
         "and its q-value then at least m/(B + 1); give B + 1 >= 20 m = " + std::to_string(needed) +
         ", or --adaptive with --replicates as a cap of at least that.\n";
}

ScanSignificance SummariseSignificance(const std::vector<GeneOutcome>& genes) {
  ScanSignificance result;
  result.p.resize(genes.size());
  result.q.resize(genes.size());
  for (std::size_t test = 0; test < kTestCount; ++test) {
    std::vector<std::optional<double>> p(genes.size());
    for (std::size_t g = 0; g < genes.size(); ++g) p[g] = result.p[g][test] = ConservativeP(genes[g], test);
    const std::vector<std::optional<double>> q = BenjaminiHochberg(p);
    for (std::size_t g = 0; g < genes.size(); ++g) result.q[g][test] = q[g];
  }
  return result;
}

}  // namespace halvorn
