// FDR-aware stopping for a scan with sequential stopping (--fdr Q), after
// Gandy and Hahn's MMCTest: Gandy A, Hahn G (2014) "MMCTest - a safe
// algorithm for implementing multiple Monte Carlo tests", Scandinavian
// Journal of Statistics 41:1083-1101; and (2016) "A framework for Monte
// Carlo based multiple testing", Scandinavian Journal of Statistics
// 43:1046-1063.
//
// Each test of each gene and parameter has drawn b replicates, k of them at
// least as extreme as the data; its exact P-value p (the chance that one
// replicate is) lies in the Clopper-Pearson interval of (k, b). A gene's P
// for a test is the largest over its parameters, so it lies between the
// largest lower and the largest upper bound. Benjamini-Hochberg at level Q
// applied to every gene's upper bound rejects a set that the exact P-values
// also reject (BH rejects more when P-values fall), and applied to the
// lower bounds a set that holds every gene the exact P-values reject. So a
// gene rejected on its upper bound is "rejected", one not rejected on its
// lower bound "not rejected", and the others "undecided": they draw on.
//
// The error eps (kFdrError) is the chance that any decision of the scan
// differs from Benjamini-Hochberg's on the exact P-values: it is spread
// evenly (Bonferroni) over every interval (tested gene, parameter, test),
// each at every checkpoint and once more for its stop at H, so each
// interval leaves out eps / (M (J + 1)), half on each side. At a checkpoint
// b is fixed and k binomial. A test stopped at its H-th exceedance after L
// replicates was sampled inversely; the binomial interval of (H, L) holds
// that sampling's exact one (the same lower bound, and the upper bound of
// Beta(H + 1, L - H) above that of Beta(H, L - H)), so it stays valid. Decisions are made only at checkpoints of
// replicate order, the same for every gene (FdrCheckpoints), so they never depend on timing; a decision once made
// stands, and its test stops drawing.
#pragma once

#include <optional>
#include <vector>

#include "common/numeric_types.h"
#include "scan/gene_outcome.h"

namespace halvorn {

// eps: the chance that any decision of a scan is wrong.
inline constexpr long double kFdrError = 0.01L;

// The first checkpoint; each next one doubles it, and the last is the cap.
inline constexpr LongInt kFirstFdrCheckpoint = 100;

// The replicates per parameter at which decisions are made: 100, 200,
// 400, ... below the cap, then the cap.
std::vector<LongInt> FdrCheckpoints(LongInt cap);

// Bounds on an exact P-value; lower <= upper, both in [0, 1].
struct PBounds {
  long double lower = 0.0L;
  long double upper = 1.0L;
};

// The Clopper-Pearson interval for p from k successes in b trials, leaving
// out `alpha` (alpha / 2 on each side): [0, 1] when b is 0.
PBounds ClopperPearson(LongInt k, LongInt b, long double alpha);

// The rule on one test over genes: bounds[g] the bounds on gene g's P (none
// when the gene has no P for this test, which then takes no part and gets
// none). Benjamini-Hochberg at level q on the upper and on the lower bounds.
std::vector<std::optional<FdrDecision>> ClassifyByBounds(const std::vector<std::optional<PBounds>>& bounds, double q);

// The genes Benjamini-Hochberg rejects at level q among `p` (none: takes no part).
std::vector<bool> BenjaminiHochbergRejects(const std::vector<std::optional<long double>>& p, double q);

}  // namespace halvorn
