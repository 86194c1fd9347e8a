"""Halvorn's heterogeneity statistics, written again from their definitions.

A flag sequence is a 1-D (one replicate) or 2-D (one row per replicate)
numpy array of 0/1 flags, 1 for a polymorphism, in order along the sequence.
Every real here is numpy.longdouble (the 80-bit extended real on x86-64), and
every sum runs in the same order as Halvorn's, so the same flags give the
same values bit for bit: ties against the 0.999999 tolerance are decided as
Halvorn decides them.

The Kolmogorov-Smirnov statistic is also available as the integer
M = max_i |V * C(i) - P * i| (the statistic is M / V^2), which the exact
references use to decide the tolerance test without any rounding.
"""

import numpy as np

LD = np.longdouble
TOLERANCE = LD("0.999999")


def round_half_even(x):
    return int(np.rint(LD(x)))


def window_range(num_poly, num_fixed):
    """(MinWindowSize, MaxWindowSize); the G-tests run when min < max."""
    hi = max(num_fixed, num_poly)
    lo = min(num_fixed, num_poly)
    if lo < 11:
        raw = LD(hi) / LD(lo) * LD("3.0") + LD("3.99")
    else:
        raw = LD(hi) / LD(lo) * LD("5.0") + LD("5.99")
    min_w = round_half_even(raw)
    return min_w, num_poly + num_fixed - min_w


def flnf(f):
    if f <= 0:
        return LD(0)
    x = LD(f)
    return np.log(x) * x


def window_g(a, w, num_poly, num_fixed):
    """G of a window of w sites holding a polymorphisms, summed in order."""
    b = w - a
    c = num_poly - a
    d = num_fixed - b
    g = flnf(a)
    g += flnf(b)
    g += flnf(c)
    g += flnf(d)
    g += flnf(a + b + c + d)
    g -= flnf(a + b)
    g -= flnf(c + d)
    g -= flnf(a + c)
    g -= flnf(b + d)
    return LD(2) * g


class GTables:
    """G and G / (number of windows) for every window size and count."""

    def __init__(self, num_poly, num_fixed):
        self.num_poly = num_poly
        self.num_fixed = num_fixed
        self.num_var = num_poly + num_fixed
        self.min_w, self.max_w = window_range(num_poly, num_fixed)
        self.g = {}
        self.g_over_n = {}
        if self.min_w < self.max_w:
            for w in range(self.min_w, self.max_w + 1):
                n_windows = self.num_var + 1 - w
                g = np.array([window_g(a, w, num_poly, num_fixed) for a in range(w + 1)], dtype=LD)
                self.g[w] = g
                self.g_over_n[w] = g / LD(n_windows)

    @property
    def tests_done(self):
        return self.min_w < self.max_w


def _as_matrix(flags):
    flags = np.asarray(flags)
    return flags.reshape(1, -1) if flags.ndim == 1 else flags


def runs(flags):
    m = _as_matrix(flags).astype(np.int8)
    return 1 + np.count_nonzero(m[:, 1:] != m[:, :-1], axis=1)


def ks_integer(flags):
    """M = max over i of |V C(i) - P i|, exactly, per row."""
    m = _as_matrix(flags).astype(np.int64)
    v = m.shape[1]
    p = int(m[0].sum())
    c = np.cumsum(m, axis=1)
    i = np.arange(1, v + 1, dtype=np.int64)
    return np.abs(v * c - p * i).max(axis=1)


def ks_value(flags):
    """The statistic as Halvorn computes it: |C(i) - (P/V) i| / V, max."""
    m = _as_matrix(flags).astype(np.int64)
    v = m.shape[1]
    p = int(m[0].sum())
    q = LD(p) / LD(v)
    c = np.cumsum(m, axis=1).astype(LD)
    i = np.arange(1, v + 1).astype(LD)
    d = np.abs(c - q * i) / LD(v)
    return d.max(axis=1)


def window_statistics(flags, tables):
    """(largest G, largest average G) per row; zeros when no size is tested."""
    m = _as_matrix(flags).astype(np.int32)
    rows, v = m.shape
    max_g = np.zeros(rows, dtype=LD)
    max_avg = np.zeros(rows, dtype=LD)
    if not tables.tests_done:
        return max_g, max_avg
    cs = np.zeros((rows, v + 1), dtype=np.int32)
    np.cumsum(m, axis=1, out=cs[:, 1:])
    for w in range(tables.min_w, tables.max_w + 1):
        a = cs[:, w:] - cs[:, : v + 1 - w]
        np.maximum(max_g, tables.g[w][a].max(axis=1), out=max_g)
        # The mean is a running sum of quotients, window after window;
        # add.accumulate adds strictly in order.
        avg = np.add.accumulate(tables.g_over_n[w][a], axis=1)[:, -1]
        np.maximum(max_avg, avg, out=max_avg)
    return max_g, max_avg


class Observed:
    """The observed statistics of one flag sequence."""

    def __init__(self, flags):
        flags = np.asarray(flags, dtype=np.int8)
        self.flags = flags
        self.num_var = len(flags)
        self.num_poly = int(flags.sum())
        self.num_fixed = self.num_var - self.num_poly
        self.tables = GTables(self.num_poly, self.num_fixed)
        self.runs = int(runs(flags)[0])
        self.ks = ks_value(flags)[0]
        self.ks_int = int(ks_integer(flags)[0])
        g, avg = window_statistics(flags, self.tables)
        self.max_g = g[0]
        self.max_avg_g = avg[0]


STATISTICS = ("maxG", "avgG", "runs", "KS")


def tail_passes(flags, observed):
    """Per-row booleans of the four tail tests, keyed by statistic name."""
    g, avg = window_statistics(flags, observed.tables)
    return {
        "maxG": g > TOLERANCE * observed.max_g,
        "avgG": avg > TOLERANCE * observed.max_avg_g,
        "runs": runs(flags) <= observed.runs,
        "KS": ks_value(flags) > TOLERANCE * observed.ks,
    }


def flags_from_text(text):
    """'PPFP...' to a flag array (anything but P is a fixed difference)."""
    return np.array([1 if ch == "P" else 0 for ch in text], dtype=np.int8)
