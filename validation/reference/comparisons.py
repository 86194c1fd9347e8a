"""z-scores for comparing Halvorn's estimates with the references.

Counts are compared by exact tests, turned into a signed z (the normal
quantile of the one-sided mid-P value), so that rare events are judged
correctly where a normal approximation would not be:
- against an exact probability p: X ~ Binomial(N, p);
- against a second simulation (scrm or a Monte Carlo): Fisher's test, X1
  given X1 + X2 is hypergeometric.
A positive z means Halvorn's share is the larger.
"""

import math

from scipy import stats

Z_CAP = 40.0


def _z_from_mid_p(upper_mid, lower_mid, higher):
    """Signed z from the mid-P of the side that the estimate lies on."""
    tail = upper_mid if higher else lower_mid
    tail = min(max(tail, 0.0), 1.0)
    if tail <= 0.0:
        z = Z_CAP
    else:
        z = min(float(stats.norm.isf(tail)), Z_CAP)
    z = max(z, 0.0)
    return z if higher else -z


def z_exact(count, total, p):
    p = float(p)
    if p <= 0.0:
        return 0.0 if count == 0 else Z_CAP
    if p >= 1.0:
        return 0.0 if count == total else -Z_CAP
    higher = count / total > p
    upper = stats.binom.sf(count, total, p) + 0.5 * stats.binom.pmf(count, total, p)
    lower = stats.binom.cdf(count - 1, total, p) + 0.5 * stats.binom.pmf(count, total, p)
    return _z_from_mid_p(upper, lower, higher)


def z_two_sample(count1, total1, count2, total2):
    k = count1 + count2
    m = total1 + total2
    if k == 0 or k == m:
        return 0.0
    higher = count1 / total1 > count2 / total2
    dist = stats.hypergeom(m, k, total1)
    upper = dist.sf(count1) + 0.5 * dist.pmf(count1)
    lower = dist.cdf(count1 - 1) + 0.5 * dist.pmf(count1)
    return _z_from_mid_p(upper, lower, higher)


def z_estimates(value1, se1, value2, se2=0.0):
    se = math.hypot(se1, se2)
    if se == 0.0:
        return 0.0 if value1 == value2 else math.copysign(Z_CAP, value1 - value2)
    return max(-Z_CAP, min(Z_CAP, (value1 - value2) / se))
