/*
 * Decides from replicate counts which genes Benjamini-Hochberg rejects, does not reject or cannot
 * place yet. ClopperPearson turns k of b into an interval by inverting the incomplete beta
 * function: BetaQuantile bisects on RegularizedBeta, which evaluates BetaFraction.
 * ClassifyByBounds takes such intervals and runs BenjaminiHochbergRejects twice, on the upper and
 * on the lower ends. No function keeps state between calls, so the same counts give the same
 * decisions.
 */
#include "scan/fdr_stopping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace halvorn {
namespace {

// The continued fraction of the incomplete beta function (modified Lentz).
long double BetaFraction(long double a, long double b, long double x) {
  // Stands in for a c or d too close to zero, so that the divisions by them stay finite.
  constexpr long double kTiny = 1e-300L;
  constexpr long double kEpsilon = 1e-17L;
  constexpr int kMaxTerms = 100000;
  long double c = 1.0L;
  long double d = 1.0L - (a + b) * x / (a + 1.0L);
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0L / d;
  long double h = d;
  for (int m = 1; m <= kMaxTerms; ++m) {
    const auto mm = static_cast<long double>(m);
    const long double m2 = 2.0L * mm;
    // Each pass applies two terms of the fraction, the even one here and the odd one below;
    // convergence is judged on the second. If kMaxTerms is reached, the latest value is returned
    // without an error.
    long double aa = mm * (b - mm) * x / ((a + m2 - 1.0L) * (a + m2));
    d = 1.0L + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0L + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0L / d;
    h *= d * c;
    aa = -(a + mm) * (a + b + mm) * x / ((a + m2) * (a + m2 + 1.0L));
    d = 1.0L + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0L + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0L / d;
    const long double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0L) < kEpsilon) break;
  }
  return h;
}

// The regularized incomplete beta function I_x(a, b), a, b > 0.
long double RegularizedBeta(long double a, long double b, long double x) {
  // The ends are answered directly because log(x) or log1p(-x) would be infinite there.
  if (x <= 0.0L) return 0.0L;
  if (x >= 1.0L) return 1.0L;
  // Worked in logarithms, since the gamma functions of large counts would overflow.
  const long double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  // The fraction converges quickly only on this side. Beyond it the identity I_x(a, b) = 1 -
  // I_(1-x)(b, a) is used, and `front` serves both because it is unchanged by the swap.
  if (x < (a + 1.0L) / (a + b + 2.0L)) return front * BetaFraction(a, b, x) / a;
  return 1.0L - front * BetaFraction(b, a, 1.0L - x) / b;
}

// The x in [0, 1] at which I_x(a, b) reaches `level` (it rises with x).
long double BetaQuantile(long double a, long double b, long double level) {
  long double lo = 0.0L;
  long double hi = 1.0L;
  for (int i = 0; i < 200 && hi - lo > 1e-12L * hi; ++i) {
    const long double mid = (lo + hi) / 2.0L;
    (RegularizedBeta(a, b, mid) < level ? lo : hi) = mid;
  }
  return hi;
}

}  // namespace

std::vector<LongInt> FdrCheckpoints(LongInt cap) {
  std::vector<LongInt> checkpoints;
  // The strict comparison keeps the cap from appearing twice: 400 gives 100, 200, 400, and 1000
  // gives 100, 200, 400, 800, 1000. A cap of 50 gives 50 alone.
  for (LongInt b = kFirstFdrCheckpoint; b < cap; b *= 2) checkpoints.push_back(b);
  checkpoints.push_back(cap);
  return checkpoints;
}

PBounds ClopperPearson(LongInt k, LongInt b, long double alpha) {
  PBounds bounds;
  if (b <= 0) return bounds;
  const auto kk = static_cast<long double>(k);
  const auto bb = static_cast<long double>(b);
  // P(X >= k | p) = I_p(k, b - k + 1) reaches alpha / 2 at the lower bound;
  // P(X <= k | p) = 1 - I_p(k + 1, b - k) falls to alpha / 2 at the upper.
  if (k > 0) bounds.lower = BetaQuantile(kk, bb - kk + 1.0L, alpha / 2.0L);
  // With k = b the second beta parameter would be 0, so the upper bound stays 1, just as k = 0
  // leaves the lower at 0. For k = 0, b = 100 and alpha = 0.05 the upper bound is 1 -
  // 0.025^(1/100), about 0.036.
  if (k < b) bounds.upper = BetaQuantile(kk + 1.0L, bb - kk, 1.0L - alpha / 2.0L);
  return bounds;
}

std::vector<bool> BenjaminiHochbergRejects(const std::vector<std::optional<long double>>& p, double q) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&p](std::size_t a, std::size_t b) { return *p[a] < *p[b]; });
  const auto m = static_cast<long double>(order.size());
  // The largest rank i with p(i) <= q i / m; every rank up to it is rejected.
  std::size_t last = 0;
  // The scan does not stop at the first failure, since a later rank may pass. With q = 0.05 and
  // P-values 0.03, 0.04, 0.045, ranks 1 and 2 fail but 0.045 * 3 = 0.135 <= 0.15, so all three are
  // rejected.
  for (std::size_t rank = 1; rank <= order.size(); ++rank) {
    if (*p[order[rank - 1]] * m <= static_cast<long double>(q) * static_cast<long double>(rank)) last = rank;
  }
  // A gene without a P-value also reads false here, so callers must tell it apart by its empty
  // input.
  std::vector<bool> rejected(p.size(), false);
  for (std::size_t rank = 1; rank <= last; ++rank) rejected[order[rank - 1]] = true;
  return rejected;
}

std::vector<std::optional<FdrDecision>> ClassifyByBounds(const std::vector<std::optional<PBounds>>& bounds, double q) {
  std::vector<std::optional<long double>> upper(bounds.size());
  std::vector<std::optional<long double>> lower(bounds.size());
  for (std::size_t g = 0; g < bounds.size(); ++g) {
    if (!bounds[g]) continue;
    upper[g] = bounds[g]->upper;
    lower[g] = bounds[g]->lower;
  }
  const std::vector<bool> surely = BenjaminiHochbergRejects(upper, q);
  const std::vector<bool> possibly = BenjaminiHochbergRejects(lower, q);
  std::vector<std::optional<FdrDecision>> decisions(bounds.size());
  for (std::size_t g = 0; g < bounds.size(); ++g) {
    if (!bounds[g]) continue;
    // The upper-bound result is tested first, because a gene rejected on its upper bound is
    // rejected on its lower bound as well.
    decisions[g] = surely[g]     ? FdrDecision::kRejected
                   : possibly[g] ? FdrDecision::kUndecided
                                 : FdrDecision::kNotRejected;
  }
  return decisions;
}

}  // namespace halvorn
