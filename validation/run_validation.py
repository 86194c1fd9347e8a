#!/usr/bin/env python3
"""Statistical validation of Halvorn's P-values and of its genealogy.

Usage (from the repository root, after building):

    python3 validation/run_validation.py --full     # the whole panel
    python3 validation/run_validation.py --quick    # the CI subset (< 1 min)

Options: --harness PATH (default build/validation/halvorn_pvalues),
--engine fast|reference, --only TEXT (rows whose data set or check name
contains TEXT), --scale X (multiply every replicate count), --cache DIR
(keep the reference results there and reuse them in later runs),
--fault half-recomb|fixed-weight|window-range (plant a fault in the
harness: the run is then expected to fail).

Two tables are printed:

1. P-values. For each data set (a flag sequence), n, sequence length
   ("sites") and recombination parameter R, Halvorn's estimated P-value of
   each of its four tests (the share of replicates at least as extreme as
   the data, from the harness, which runs Halvorn's engine and statistics)
   against a reference P-value: for R = 0 the exact value (or a large Monte
   Carlo of random arrangements for the G statistics of longer sequences),
   for R > 0 an independent simulation built on scrm with its own placement,
   statistics and tail counts.
2. Genealogy. Moments of the per-site weights from Halvorn's engine against
   their analytic values (R = 0 and a distant divergence; the two-locus
   correlation of a sample of two) and against the same moments from scrm.

Every comparison has a z-score; the run fails (exit status 1) when any
|z| > 4, or when Halvorn's observed statistics or divergence time differ from
the re-implementation's. Exit status 77: numpy, scipy or scrm is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean of __pycache__
HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"


def _ensure_numeric_python():
    try:
        import numpy  # noqa: F401
        import scipy  # noqa: F401
    except ImportError:
        if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
        print("validation skipped: numpy and scipy are needed (Debian: python3-numpy python3-scipy)")
        sys.exit(77)


_ensure_numeric_python()
sys.path.insert(0, os.path.join(HERE, "reference"))

import numpy as np  # noqa: E402

import comparisons as cmp  # noqa: E402
import exact_r0  # noqa: E402
import genealogy_checks as gc  # noqa: E402
import halvorn_statistics as hs  # noqa: E402
import scrm_reference as sr  # noqa: E402

Z_LIMIT = 4.0

# The data sets: order of polymorphisms (P) and fixed differences (F).
DATASETS = {
    # 7 P, 8 F: a block of fixed differences; G-tests of sizes 7 and 8.
    "clustered15": "PPPPPFFFFFFFFPP",
    # 8 P, 7 F alternating: as many runs and as small a K-S as possible.
    "alternating15": "PFPFPFPFPFPFPFP",
    # 22 P, 8 F: with two sequences the divergence estimate is negative.
    "polyrich30": "PPPPPPPPFPPPPPFFFFFPPPPPPPFPFP",
    # 6 P, 6 F: too few sites for the G-tests (runs and K-S only).
    "few12": "PPFPFFFPPFFP",
    # 24 P, 36 F with a polymorphism-rich stretch.
    "sites60": "FFFPPFFFFPFFFPFFFFFFPPPPFPPPPFFPPFFPPPPFPFFFFFFPFFFPFFPFPPFF",
    # 70 P, 130 F with a polymorphism-rich stretch.
    "sites200": (
        "FFFPFFFFPFFFFPFFFFFFPPFFFFFFFFFFPFPFPPFFFPFPFFPFPPFFFFPFFFPFFFFFPPPFFPFPFPFFFFFF"
        "FPPPPFPPFFFPFPFFFFPFFFFFFFFPPFFPFFFFPPFFPPPFPFPFPPPPFFPPPPFFFFPFPPFFPFFPFFFFFPPF"
        "FFPPPFFFPFPFFFPPFPFFFFFFPFFFFPFFPPPFPFFF"
    ),
}

# P-value panel: (data set, n, sequence length, R, Halvorn replicates,
# reference replicates; for R = 0 the reference is exact, and the second
# count is the Monte Carlo size used only when the G statistics cannot be
# enumerated).
PANEL_FULL = [
    ("clustered15", 2, 100, 0, 20000, 0),
    ("clustered15", 50, 100, 0, 20000, 0),
    ("clustered15", 5, 100, 10, 20000, 20000),
    ("clustered15", 50, 200, 1, 10000, 10000),
    ("clustered15", 2, 100, 200, 3000, 3000),
    ("alternating15", 10, 100, 0, 20000, 0),
    ("alternating15", 10, 100, 10, 10000, 10000),
    ("polyrich30", 2, 100, 0, 20000, 0),
    ("polyrich30", 2, 100, 1, 20000, 20000),
    ("polyrich30", 2, 500, 20, 20000, 20000),
    ("polyrich30", 2, 1000, 200, 5000, 5000),
    ("few12", 20, 50, 0, 20000, 0),
    ("few12", 5, 50, 5, 20000, 20000),
    ("few12", 20, 200, 50, 5000, 5000),
    ("few12", 2, 100, 200, 3000, 3000),
    ("sites60", 5, 500, 0, 20000, 200000),
    ("sites60", 5, 500, 0.005, 20000, 20000),
    ("sites60", 5, 500, 2, 20000, 20000),
    ("sites60", 10, 500, 10, 20000, 20000),
    ("sites60", 50, 1000, 10, 5000, 5000),
    ("sites60", 5, 500, 50, 5000, 5000),
    ("sites200", 20, 2000, 0, 10000, 100000),
    ("sites200", 10, 2000, 10, 10000, 10000),
    ("sites200", 5, 2000, 50, 5000, 5000),
]

PANEL_QUICK = [
    ("clustered15", 5, 100, 0, 4000, 0),
    ("few12", 10, 50, 0, 4000, 0),
    ("polyrich30", 2, 100, 5, 3000, 3000),
    ("sites60", 10, 500, 10, 2000, 2000),
]

# Genealogy checks: (name, n, sequence length, R, divergence time,
# replicates, sites looked at, kind). Kinds: "large-T" (analytic moments
# with R = 0), "pair" (two-locus correlations of a sample of two, Halvorn and
# scrm each against their analytic value), "scrm" (Halvorn against scrm).
# Adjacent sites are looked at only where they recombine often enough for a
# correlation estimate to have a usable error (a correlation within 1e-3 of 1
# rests on a handful of recombinations).
GENEALOGY_FULL = [
    ("large-T", 2, 10, 0, 50.0, 20000, (1, 10), "large-T"),
    ("large-T", 5, 10, 0, 50.0, 20000, (1, 10), "large-T"),
    ("large-T", 20, 10, 0, 50.0, 20000, (1, 10), "large-T"),
    ("pair", 2, 11, 10, 5.0, 20000, (1, 2, 11), "pair"),
    ("pair", 2, 1001, 0.5, 5.0, 10000, (1, 1001), "pair"),
    ("pair", 2, 1001, 2, 5.0, 10000, (1, 1001), "pair"),
    ("pair", 2, 1001, 10, 5.0, 10000, (1, 1001), "pair"),
    ("pair", 2, 1001, 50, 5.0, 10000, (1, 1001), "pair"),
    ("vs-scrm", 5, 200, 0, 0.3, 20000, (1, 200), "scrm"),
    ("vs-scrm", 5, 200, 5, 0.3, 20000, (1, 200), "scrm"),
    ("vs-scrm", 2, 100, 10, 0.0, 20000, (1, 100), "scrm"),
    ("vs-scrm", 20, 500, 20, 1.0, 5000, (1, 250, 500), "scrm"),
]

GENEALOGY_QUICK = [
    ("large-T", 5, 10, 0, 50.0, 5000, (1, 10), "large-T"),
    ("pair", 2, 11, 10, 5.0, 5000, (1, 2, 11), "pair"),
    ("vs-scrm", 2, 100, 10, 0.0, 5000, (1, 100), "scrm"),
]

STAT_LABELS = {"maxG": "max G", "avgG": "avg G", "runs": "runs", "KS": "K-S"}


class Harness:
    def __init__(self, path, engine, fault):
        self.path = path
        self.engine = engine
        self.env = dict(os.environ)
        if fault:
            self.env["HALVORN_VALIDATION_FAULT"] = fault
        else:
            self.env.pop("HALVORN_VALIDATION_FAULT", None)

    def _run(self, args):
        out = subprocess.run([self.path] + args + ["--engine", self.engine], env=self.env,
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(f"harness failed ({out.returncode}): {out.stderr.strip()}")
        return out.stdout

    def pvalues(self, flags, n, num_sites, recomb, reps, seed):
        text = self._run(["pvalues", "--flags", flags, "--n", str(n), "--sites", str(num_sites),
                          "--recomb", repr(float(recomb)), "--reps", str(reps), "--seed", str(seed)])
        return dict(line.split("=", 1) for line in text.split())

    def weights(self, n, num_sites, recomb, t_split, reps, seed, sites):
        text = self._run(["weights", "--n", str(n), "--sites", str(num_sites), "--recomb", repr(float(recomb)),
                          "--divergence", repr(float(t_split)), "--reps", str(reps), "--seed", str(seed),
                          "--at", ",".join(str(s) for s in sites)])
        lines = text.strip().split("\n")
        body = [ln for ln in lines if "=" not in ln]
        return np.array([[float(x) for x in ln.split()] for ln in body]).reshape(len(body), len(sites), 2)


class ReferenceCache:
    """Reference results kept on disk between runs (--cache DIR), so that a
    run with a planted fault, which changes only Halvorn's side, need not
    simulate the references again. Keys hold every input of a reference and
    a digest of the reference code, so a changed reference is recomputed."""

    def __init__(self, directory):
        self.directory = directory
        if directory:
            import hashlib

            os.makedirs(directory, exist_ok=True)
            digest = hashlib.sha256()
            ref_dir = os.path.join(HERE, "reference")
            for name in sorted(os.listdir(ref_dir)):
                if name.endswith(".py"):
                    with open(os.path.join(ref_dir, name), "rb") as f:
                        digest.update(f.read())
            self.code = digest.hexdigest()[:16]

    def _path(self, key, suffix):
        import hashlib

        name = hashlib.sha256(repr((self.code,) + tuple(key)).encode()).hexdigest()[:24]
        return os.path.join(self.directory, name + suffix)

    def counts(self, key, compute):
        if not self.directory:
            return compute()
        import json

        path = self._path(key, ".json")
        if os.path.exists(path):
            with open(path) as f:
                return json.load(f)
        value = compute()
        with open(path, "w") as f:
            json.dump(value, f)
        return value

    def array(self, key, compute):
        if not self.directory:
            return compute()
        path = self._path(key, ".npy")
        if os.path.exists(path):
            return np.load(path)
        value = compute()
        np.save(path, value)
        return value


class Report:
    def __init__(self):
        self.failures = []
        self.rows = 0

    def check_z(self, label, z):
        self.rows += 1
        if not np.isfinite(z) or abs(z) > Z_LIMIT:
            self.failures.append(f"{label}: z = {z:+.2f}")

    def fail(self, message):
        self.failures.append(message)


def seed_for(*parts):
    h = 2166136261
    for ch in "|".join(str(p) for p in parts):
        h = ((h ^ ord(ch)) * 16777619) % 2**32
    return h % 2**31


def cross_check_observed(name, n, halvorn, observed, report):
    """Halvorn's observed statistics and divergence time against the
    re-implementation: equal to the last bit, or the run fails."""
    problems = []
    if int(halvorn["observed_runs"]) != observed.runs:
        problems.append(f"runs {halvorn['observed_runs']} != {observed.runs}")
    if (int(halvorn["min_window"]), int(halvorn["max_window"])) != (observed.tables.min_w, observed.tables.max_w):
        problems.append("window-size range differs")
    for key, mine in (("observed_KS", observed.ks), ("observed_maxG", observed.max_g),
                      ("observed_avgG", observed.max_avg_g)):
        theirs = np.longdouble(halvorn[key])
        if theirs != mine:
            problems.append(f"{key} {halvorn[key]} != {mine!r}")
    t_ref = sr.divergence_time(n, observed.num_poly, observed.num_fixed)
    if float(halvorn["divergence_time"]) != t_ref:
        problems.append(f"divergence time {halvorn['divergence_time']} != {t_ref!r}")
    for p in problems:
        report.fail(f"{name} n={n}: observed statistics: {p}")


def pvalue_rows(panel, harness, args, report):
    header = (f"{'data set':<14}{'n':>4}{'sites':>7}{'R':>7}  {'statistic':<9}{'Halvorn P':>11}"
              f"{'reference P':>13}{'z':>8}  reference")
    print(header)
    print("-" * len(header))
    exact_cache = {}
    for name, n, num_sites, recomb, reps, ref_reps in panel:
        if args.only and args.only not in name:
            continue
        reps = max(1, int(reps * args.scale))
        ref_reps = max(1, int(ref_reps * args.scale)) if ref_reps else 0
        flags = DATASETS[name]
        observed = hs.Observed(hs.flags_from_text(flags))
        seed = seed_for(name, n, num_sites, recomb)
        started = time.time()
        mine = harness.pvalues(flags, n, num_sites, recomb, reps, seed)
        halvorn_seconds = time.time() - started
        cross_check_observed(name, n, mine, observed, report)
        started = time.time()
        if recomb == 0:
            mc_size = ref_reps or 200_000
            key = ("r0", flags, mc_size)
            if key not in exact_cache:
                exact_cache[key] = args.cache.counts(
                    key, lambda: exact_r0.r0_reference(observed, monte_carlo_size=mc_size, seed=seed_for("mc", name)))
            ref = exact_cache[key]
        else:
            counts = args.cache.counts(("tail", flags, n, num_sites, recomb, ref_reps, seed + 1),
                                       lambda: sr.tail_counts(flags, n, num_sites, recomb, ref_reps, seed + 1))
            ref = {k: (counts[k], ref_reps, False) for k in hs.STATISTICS}
            ref["genealogies"] = counts["genealogies"]
        ref_seconds = time.time() - started
        for stat in hs.STATISTICS:
            if stat in ("maxG", "avgG") and not observed.tables.tests_done:
                continue
            count = int(mine["count_" + stat])
            ref_count, ref_total, exact = ref[stat]
            p_h = count / reps
            p_r = ref_count / ref_total
            if recomb == 0 and exact:
                z = cmp.z_exact(count, reps, ref_count / ref_total)
                how = "exact" if stat in ("runs", "KS") else f"exact, all {ref_total} arrangements"
            elif recomb == 0:
                z = cmp.z_two_sample(count, reps, ref_count, ref_total)
                how = f"{ref_total} random arrangements"
            else:
                z = cmp.z_two_sample(count, reps, ref_count, ref_total)
                how = f"scrm, {ref_total} replicates"
            z = z + 0.0
            report.check_z(f"{name} n={n} sites={num_sites} R={recomb} {STAT_LABELS[stat]}", z)
            print(f"{name:<14}{n:>4}{num_sites:>7}{recomb:>7g}  {STAT_LABELS[stat]:<9}{p_h:>11.5f}{p_r:>13.5f}"
                  f"{z:>8.2f}  {how}")
        genealogies = int(mine["genealogies"])
        if recomb > 0 and (genealogies > reps or ref["genealogies"] > ref_reps):
            # Share of genealogies simulated again for a total polymorphism
            # weight of 0.
            z = cmp.z_two_sample(genealogies - reps, genealogies, ref["genealogies"] - ref_reps, ref["genealogies"])
            report.check_z(f"{name} n={n} R={recomb} share resimulated", z)
            print(f"{name:<14}{n:>4}{num_sites:>7}{recomb:>7g}  {'zero wt':<9}{(genealogies - reps) / genealogies:>11.5f}"
                  f"{(ref['genealogies'] - ref_reps) / ref['genealogies']:>13.5f}{z + 0.0:>8.2f}  "
                  f"share of genealogies with total polymorphism weight 0")
        print(f"    ({name}: Halvorn {halvorn_seconds:.1f} s, reference {ref_seconds:.1f} s)", file=sys.stderr)
        sys.stdout.flush()


def genealogy_rows(checks, harness, args, report):
    curves = {}
    header = (f"{'check':<9}{'n':>4}{'sites':>7}{'R':>6}{'T':>6}  {'quantity':<24}{'Halvorn':>10}"
              f"{'expected':>10}{'z':>8}  expected from")
    print(header)
    print("-" * len(header))
    for name, n, num_sites, recomb, t_split, reps, sites, kind in checks:
        if args.only and args.only not in name:
            continue
        reps = max(50, int(reps * args.scale))
        seed = seed_for("weights", name, n, num_sites, recomb, t_split)
        started = time.time()
        mine = harness.weights(n, num_sites, recomb, t_split, reps, seed, sites).reshape(reps, -1)
        col = {s: 2 * i for i, s in enumerate(sites)}  # wp at col[s], wf at col[s] + 1

        def row(quantity, value, se, expected, expected_se, source):
            z = cmp.z_estimates(value, se, expected, expected_se) + 0.0
            report.check_z(f"genealogy {name} n={n} sites={num_sites} R={recomb} T={t_split} {quantity}", z)
            print(f"{name:<9}{n:>4}{num_sites:>7}{recomb:>6g}{t_split:>6g}  {quantity:<24}{value:>10.4f}"
                  f"{expected:>10.4f}{z:>8.2f}  {source}")

        first, last = sites[0], sites[-1]
        if kind == "large-T":
            expected = gc.expected_large_t(n, t_split)
            for quantity, f in (("mean wp", gc.mean_of(col[first])), ("var wp", gc.var_of(col[first])),
                                ("mean wf", gc.mean_of(col[first] + 1)), ("var wf", gc.var_of(col[first] + 1))):
                value, se = gc.jackknife(mine, f)
                row(f"{quantity} site {first}", value, se, expected[quantity], 0.0, "analytic")
            # The harness reads each weight as a difference of running
            # totals, so equal weights agree to rounding only.
            same = np.allclose(mine[:, col[first]:col[first] + 2], mine[:, col[last]:col[last] + 2],
                               rtol=1e-9, atol=1e-12)
            if not same:
                report.fail(f"genealogy {name} n={n}: with R = 0 sites {first} and {last} have different weights")
        elif kind == "pair":
            ref = args.cache.array(("weights", n, num_sites, recomb, t_split, reps, seed + 1, sites),
                                   lambda: gc.scrm_weight_samples(n, num_sites, recomb, t_split, reps, seed + 1, sites))
            ref = ref.reshape(reps, -1)
            for other in sites[1:]:
                rho_h = gc.halvorn_link_rate(recomb, num_sites, first, other)
                rho_s = gc.scrm_link_rate(recomb, num_sites, first, other)
                f = gc.corr_of(col[first], col[other])
                value, se = gc.jackknife(mine, f)
                if other == num_sites:
                    curves.setdefault(("Halvorn", (first, other), num_sites), []).append((recomb, value))
                row(f"corr wp {first},{other} Halvorn", value, se, gc.two_locus_correlation(rho_h), 0.0,
                    f"two-locus, rho = {rho_h:.4g}")
                value, se = gc.jackknife(ref, f)
                if other == num_sites:
                    curves.setdefault(("scrm", (first, other), num_sites), []).append((recomb, value))
                row(f"corr wp {first},{other} scrm", value, se, gc.two_locus_correlation(rho_s), 0.0,
                    f"two-locus, rho = {rho_s:.4g}")
        else:
            ref = args.cache.array(("weights", n, num_sites, recomb, t_split, reps, seed + 1, sites),
                                   lambda: gc.scrm_weight_samples(n, num_sites, recomb, t_split, reps, seed + 1, sites))
            ref = ref.reshape(reps, -1)
            quantities = []
            for s in (first, last):
                quantities += [(f"mean wp site {s}", gc.mean_of(col[s])), (f"mean wf site {s}", gc.mean_of(col[s] + 1)),
                               (f"var wp site {s}", gc.var_of(col[s])), (f"var wf site {s}", gc.var_of(col[s] + 1))]
            quantities += [(f"P(wp = 0) site {first}", lambda m, c=col[first]: float(np.mean(m[:, c] == 0.0)))]
            for s in sites[1:]:
                quantities += [(f"corr wp {first},{s}", gc.corr_of(col[first], col[s])),
                               (f"corr wf {first},{s}", gc.corr_of(col[first] + 1, col[s] + 1))]
            for quantity, f in quantities:
                value, se = gc.jackknife(mine, f)
                expected, expected_se = gc.jackknife(ref, f)
                row(quantity, value, se, expected, expected_se, f"scrm, {reps} genealogies")
        print(f"    ({name}: {time.time() - started:.1f} s)", file=sys.stderr)
        sys.stdout.flush()
    return curves


def reference_self_checks(report):
    """The references checked against slower direct computations."""
    # Exact tail probabilities against a count over every arrangement.
    for text in ("PPPPPFFFFFFFFPP", "PPFPFFFPPFFP", "PFFPPPFFFPFFPFPFPPFF"):
        observed = hs.Observed(hs.flags_from_text(text))
        ref = exact_r0.r0_reference(observed)
        every = np.concatenate(list(exact_r0._all_arrangements(observed.num_var, observed.num_poly)))
        passes = hs.tail_passes(every, observed)
        for stat, (count, total, exact) in ref.items():
            direct = int(np.count_nonzero(passes[stat]))
            if not exact or total != len(every) or count != direct:
                report.fail(f"self-check {text} {stat}: {count}/{total} against {direct}/{len(every)} by enumeration")
    # scrm's two output forms give the same per-site weights.
    newick = gc.newick_site_weights(5, 40, 20, 0.4, 20, 11)
    forest = list(sr.site_weights(5, 40, 20, 0.4, 20, 11, keep_zero=True))
    worst = max(max(np.abs(a[0] - b[0]).max(), np.abs(a[1] - b[1]).max()) for a, b in zip(newick, forest))
    if len(newick) != len(forest) or worst > 1e-8:
        report.fail(f"self-check: scrm -T and -O weights differ by {worst}")
    print(f"reference self-checks: exact tails against enumeration, scrm -T against -O (largest difference {worst:.1e})")


def check_falling_correlations(curves, report):
    """The correlation of the polymorphism weights of two distant sites must
    fall as R grows, in Halvorn and in scrm alike."""
    for (source, sites), points in sorted(curves.items()):
        points = sorted(points)
        if len(points) < 2:
            continue
        text = ", ".join(f"R={r:g}: {v:.4f}" for r, v in points)
        falling = all(b[1] < a[1] for a, b in zip(points, points[1:]))
        print(f"corr wp {sites[0]},{sites[1]} ({source}) by R: {text}: {'falls' if falling else 'DOES NOT FALL'}")
        if not falling:
            report.fail(f"corr wp {sites} ({source}) does not fall as R grows: {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--quick", action="store_true", help="the CI subset")
    mode.add_argument("--full", action="store_true", help="the whole panel (the default)")
    parser.add_argument("--harness", default=os.path.join(HERE, "..", "build", "validation", "halvorn_pvalues"))
    parser.add_argument("--engine", default="fast", choices=("fast", "reference"))
    parser.add_argument("--only", default="")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--cache", default="", help="keep reference results in this folder and reuse them")
    parser.add_argument("--fault", default="", choices=("", "half-recomb", "fixed-weight", "window-range"))
    args = parser.parse_args()

    if shutil.which("scrm") is None:
        print("validation skipped: scrm is needed (Debian package scrm)")
        return 77
    if not os.path.exists(args.harness):
        print(f"harness not found: {args.harness} (build first)")
        return 2

    args.cache = ReferenceCache(args.cache)
    harness = Harness(os.path.abspath(args.harness), args.engine, args.fault)
    report = Report()
    started = time.time()
    print(f"Halvorn statistical validation ({'quick subset' if args.quick else 'full panel'}), engine {args.engine}"
          + (f", planted fault {args.fault}" if args.fault else ""))
    print()
    reference_self_checks(report)
    print()
    pvalue_rows(PANEL_QUICK if args.quick else PANEL_FULL, harness, args, report)
    print()
    checks = GENEALOGY_QUICK if args.quick else GENEALOGY_FULL
    curves = genealogy_rows(checks, harness, args, report)
    print()
    check_falling_correlations({(src, sites): pts for (src, sites, length), pts in curves.items() if length > 100},
                               report)
    print()
    print(f"{report.rows} comparisons in {time.time() - started:.0f} s; limit |z| <= {Z_LIMIT:g}")
    if report.failures:
        print(f"FAILED: {len(report.failures)} problem(s)")
        for f in report.failures:
            print("  " + f)
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
