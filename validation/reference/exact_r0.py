"""Tail probabilities of Halvorn's statistics when the recombination parameter is 0.

With no recombination every site of a replicate has the same two weights, so
each variable site falls on a uniformly chosen site at a uniform position:
the order of the NumPoly polymorphisms and NumFixed fixed differences is a
uniformly random arrangement of the flags, whatever n, the sequence length or
the divergence time. The tail probability of each test is then a count of
arrangements:

- runs: the classical distribution of the number of runs of two kinds;
- Kolmogorov-Smirnov: V^2 times the statistic is the integer
  M = max_i |V C(i) - P i|, so "KS > 0.999999 * observed" is the integer test
  M * 10^6 > 999999 * M_obs; the arrangements that fail it are the lattice
  paths from (0, 0) to (V, P) that stay strictly inside |V c - P i| < m;
- largest G and largest average G: all arrangements are enumerated when
  there are at most ENUMERATION_LIMIT of them, otherwise a Monte Carlo sample
  of uniformly random arrangements is used (then the answer carries sampling
  error, reported as the number of arrangements drawn).
"""

from fractions import Fraction
from math import comb
import itertools

import numpy as np

import halvorn_statistics as hs

ENUMERATION_LIMIT = 300_000
BATCH = 4096


def runs_counts(num_poly, num_fixed):
    """{number of runs: number of arrangements}."""
    counts = {}
    p, f = num_poly, num_fixed
    for r in range(2, p + f + 1):
        if r % 2 == 0:
            k = r // 2
            c = 2 * comb(p - 1, k - 1) * comb(f - 1, k - 1)
        else:
            k = (r - 1) // 2
            c = comb(p - 1, k) * comb(f - 1, k - 1) + comb(p - 1, k - 1) * comb(f - 1, k)
        if c:
            counts[r] = c
    return counts


def runs_tail(num_poly, num_fixed, observed_runs):
    counts = runs_counts(num_poly, num_fixed)
    total = comb(num_poly + num_fixed, num_poly)
    assert sum(counts.values()) == total
    return Fraction(sum(c for r, c in counts.items() if r <= observed_runs), total)


def ks_threshold(m_obs):
    """Smallest integer M with M * 10^6 > 999999 * m_obs."""
    return (999_999 * m_obs) // 1_000_000 + 1


def ks_tail(num_poly, num_fixed, m_obs):
    """P(M >= threshold) over uniform arrangements, exactly."""
    v, p = num_poly + num_fixed, num_poly
    m = ks_threshold(m_obs)
    # ways[c]: paths over the first i sites with c polymorphisms that kept
    # |V c' - P i'| < m at every step so far.
    ways = [0] * (p + 1)
    ways[0] = 1
    for i in range(1, v + 1):
        new = [0] * (p + 1)
        for c in range(0, min(i, p) + 1):
            w = ways[c] + (ways[c - 1] if c > 0 else 0)
            if w and abs(v * c - p * i) < m:
                new[c] = w
        ways = new
    inside = ways[p]
    total = comb(v, p)
    return Fraction(total - inside, total)


def _all_arrangements(num_var, num_poly):
    block = []
    for ones in itertools.combinations(range(num_var), num_poly):
        block.append(ones)
        if len(block) == BATCH:
            yield _to_flags(block, num_var)
            block = []
    if block:
        yield _to_flags(block, num_var)


def _to_flags(block, num_var):
    flags = np.zeros((len(block), num_var), dtype=np.int8)
    rows = np.repeat(np.arange(len(block)), len(block[0]))
    flags[rows, np.array(block).ravel()] = 1
    return flags


def random_arrangements(rng, rows, num_var, num_poly):
    keys = rng.random((rows, num_var))
    order = np.argsort(keys, axis=1)
    flags = np.zeros((rows, num_var), dtype=np.int8)
    np.put_along_axis(flags, order[:, :num_poly], 1, axis=1)
    return flags


def window_tails(observed, monte_carlo_size, seed):
    """Tail probabilities of the two G statistics.

    Returns {"maxG": (passing, total, exact), "avgG": ...}; exact is True when
    every arrangement was counted.
    """
    v, p = observed.num_var, observed.num_poly
    total_arrangements = comb(v, p)
    exact = total_arrangements <= ENUMERATION_LIMIT
    passing = {"maxG": 0, "avgG": 0}
    counted = 0
    if exact:
        batches = _all_arrangements(v, p)
    else:
        rng = np.random.default_rng(seed)

        def batches_gen():
            left = monte_carlo_size
            while left > 0:
                rows = min(BATCH, left)
                left -= rows
                yield random_arrangements(rng, rows, v, p)

        batches = batches_gen()
    for flags in batches:
        g, avg = hs.window_statistics(flags, observed.tables)
        passing["maxG"] += int(np.count_nonzero(g > hs.TOLERANCE * observed.max_g))
        passing["avgG"] += int(np.count_nonzero(avg > hs.TOLERANCE * observed.max_avg_g))
        counted += len(flags)
    if exact:
        assert counted == total_arrangements
    return {k: (x, counted, exact) for k, x in passing.items()}


def r0_reference(observed, monte_carlo_size=200_000, seed=1):
    """{statistic: (passing, total, exact)} for R = 0; totals of exact
    answers are the number of arrangements."""
    total = comb(observed.num_var, observed.num_poly)
    out = {}
    runs = runs_tail(observed.num_poly, observed.num_fixed, observed.runs)
    out["runs"] = (runs.numerator * (total // runs.denominator), total, True)
    ks = ks_tail(observed.num_poly, observed.num_fixed, observed.ks_int)
    out["KS"] = (ks.numerator * (total // ks.denominator), total, True)
    if observed.tables.tests_done:
        out.update(window_tails(observed, monte_carlo_size, seed))
    return out
