#!/usr/bin/env python3
"""Calibration of Halvorn's P-values on genes that evolved under the null.

Null genes are simulated with scrm under the two-species coalescent with
recombination (n ingroup sequences and one outgroup, the species split T x 4N
generations ago, recombination RHO over a gene of L sites):

    scrm n+1 G -t THETA -r RHO L -I 2 n 1 -ej T 2 1

Each segregating site is classified by the infinite-sites rule (ingroup
polymorphic: P; ingroup uniform and the outgroup different: F) and each gene
with at least one P and one F is tested by Halvorn's own run (the harness
halvorn_pvalues) with the true RHO, the divergence time estimated from the
gene, under each null model. Per cell and test: the share of genes with
P < 0.05 and P < 0.01, each with its standard error, and the P-value of a
Kolmogorov-Smirnov test of uniformity of the genes' P-values.

Usage (from the repository root, after building halvorn_pvalues):

    nice -n 10 python3 validation/calibration.py --full --genes 100 --reps 59 \\
        --save cells.json --table docs/calibration.md --figure docs/calibration_qq.svg
    python3 validation/calibration.py --quick     # the CI subset

--histories runs the species-history study instead: null genes whose
ingroup went through a size history (scrm's -en, -g and -eg), each tested by
the constant-size coalescent model and by the same history given as a Demes
file (--demography), side by side:

    nice -n 10 python3 validation/calibration.py --histories --genes 300 --reps 200 \
        --table docs/calibration_histories.md

--outgroup-sample runs the whole-outgroup-sample study: null genes of 12
ingroup and 5 outgroup sequences (scrm -I 2 12 5, splits 0.5 and 2), sites
polymorphic in the outgroup alone left out, each tested by the coalescent
model with one outgroup lineage and with five:

    nice -n 10 python3 validation/calibration.py --outgroup-sample --genes 300 --reps 200

--adaptive adds the coalescent model with sequential stopping (Besag and
Clifford: each test stops at its 10th exceedance, --reps the cap) to each cell.

--quick runs two cells (75 genes each, 100 replicates) under the coalescent
model only, an old bottleneck under the demographic model, and the first cell
again with sequential stopping (cap 1000), and
fails (exit status 1) when the share below 0.05 of any test exceeds 0.05 by
more than three standard errors (sqrt(0.05 x 0.95 / genes)). Exit status 77:
numpy, scipy or scrm is missing.
"""

import argparse
import concurrent.futures
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
SYSTEM_PYTHON = "/usr/bin/python3"


def _ensure_numeric_python():
    try:
        import numpy  # noqa: F401
        import scipy  # noqa: F401
    except ImportError:
        if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
        print("calibration skipped: numpy and scipy are needed (Debian: python3-numpy python3-scipy)")
        sys.exit(77)


_ensure_numeric_python()

import numpy as np  # noqa: E402
from scipy import stats  # noqa: E402

TESTS = ("maxG", "avgG", "runs", "KS")
MODELS = ("classic", "coalescent")
SPLITS = (0.25, 0.5, 1.0, 2.0, 5.0)
RHOS = (0.0, 5.0, 20.0)
SAMPLES = (5, 12)
NUM_SITES = 2000
# Watterson: THETA x (1 + 1/2 + ... + 1/(n - 1)) polymorphisms are expected;
# these give some 30 polymorphisms per gene at either sample size.
THETA = {5: 14.0, 12: 10.0}
QUICK_CELLS = ((0.5, 5.0, 12), (1.0, 20.0, 5))
# Sequential stopping in the calibration: H, and the cap of the quick subset's adaptive cell.
ADAPTIVE_EXCEEDANCES = 10
QUICK_ADAPTIVE_CAP = 1000


# The species-history study: n ingroup sequences and one outgroup, the split
# T x 4N generations ago, THETA and RHO over NUM_SITES sites. Each history is
# given to scrm (times in 4N generations, N the ingroup's present size) and,
# the same, as Demes epochs of the ingroup, oldest first, in generations with
# N = HISTORY_N individuals: (start_size, end_size, end_time). After the
# split scrm's ingroup population carries on with the size it has then, so
# the common ancestor takes that size too.
HISTORY_N = 10000
HISTORY_SAMPLE, HISTORY_SPLIT, HISTORY_THETA, HISTORY_RHO = 12, 2.0, 20.0, 5.0
HISTORIES = (
    ("constant size (control)", [], [(1.0, 1.0, 0.0)]),
    ("recent bottleneck: 2% of today's size from 0.01 to 0.03",
     ["-en", "0.01", "1", "0.02", "-en", "0.03", "1", "1"],
     [(1.0, 1.0, 0.03), (0.02, 0.02, 0.01), (1.0, 1.0, 0.0)]),
    ("old bottleneck: 5% of today's size from 0.2 to 0.3",
     ["-en", "0.2", "1", "0.05", "-en", "0.3", "1", "1"],
     [(1.0, 1.0, 0.3), (0.05, 0.05, 0.2), (1.0, 1.0, 0.0)]),
    ("exponential growth, rate 30, until 0.1",
     ["-g", "1", "30", "-eg", "0.1", "1", "0"],
     [(math.exp(-3.0), math.exp(-3.0), 0.1), (math.exp(-3.0), 1.0, 0.0)]),
)
QUICK_HISTORY = 2  # the old bottleneck (the recent one is not yet calibrated: docs/calibration.md)


def demes_yaml(epochs, split):
    """A Demes file of the two species: the ingroup A with `epochs` (sizes
    relative to N, end times in 4N generations), the outgroup B at N, their
    ancestor at the size the ingroup has at the split."""
    generations = 4 * HISTORY_N

    def size(x):
        return f"{x * HISTORY_N:.17g}"

    lines = ["time_units: generations", "demes:", "  - name: ancestor", "    epochs:",
             f"      - {{start_size: {size(epochs[0][0])}, end_time: {split * generations:.17g}}}",
             "  - name: A", "    ancestors: [ancestor]", "    epochs:"]
    for start, end, end_time in epochs:
        lines.append(f"      - {{start_size: {size(start)}, end_size: {size(end)}, "
                     f"end_time: {end_time * generations:.17g}}}")
    lines += ["  - name: B", "    ancestors: [ancestor]", "    epochs:", f"      - {{start_size: {HISTORY_N}}}"]
    return "\n".join(lines) + "\n"


def scrm_genes(n, split, rho, genes, seed, theta=None, history=(), outgroup=1):
    """Flag strings ("PPFP...") of `genes` null genes with at least one P and
    one F, in the order of their sites; also the number of genes left out.
    `history` adds scrm's size-change options. With `outgroup` sequences of
    the outgroup species (the whole sample), a site polymorphic in the
    outgroup alone is left out, as Halvorn's --outgroup-all leaves it out."""
    out = []
    skipped = 0
    attempt = 0
    while len(out) < genes:
        want = genes - len(out)
        batch = want + want // 4 + 4
        cmd = ["scrm", str(n + outgroup), str(batch), "-t", str(theta or THETA[n]), "-I", "2", str(n), str(outgroup), "-ej",
               str(split), "2", "1", *history, "-seed", str(seed + attempt)]
        if rho > 0:
            cmd[5:5] = ["-r", str(rho), str(NUM_SITES)]
        attempt += 1
        text = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
        for block in text.split("//")[1:]:
            lines = [line.strip() for line in block.strip().splitlines()]
            haplotypes = [line for line in lines if line and set(line) <= {"0", "1"}]
            segsites = int(next(line for line in lines if line.startswith("segsites:")).split()[1])
            flags = []
            if segsites > 0:
                positions = [float(x) for x in next(line for line in lines if line.startswith("positions:")).split()[1:]]
                ingroup, outgroups = haplotypes[:n], haplotypes[n:n + outgroup]
                for j in sorted(range(segsites), key=lambda i: positions[i]):
                    column = {h[j] for h in ingroup}
                    sample = {h[j] for h in outgroups}
                    if len(column) > 1:
                        flags.append("P")
                    elif len(sample) == 1 and sample != column:
                        flags.append("F")
            if "P" in flags and "F" in flags:
                if len(out) < genes:
                    out.append("".join(flags))
            else:
                skipped += 1
    return out, skipped


def sequential_p(k, b, exceedances):
    """Besag and Clifford's P-value: H/b for a test that stopped at its H-th
    exceedance after b replicates, (k + 1)/(b + 1) for one that reached the cap."""
    return exceedances / b if k == exceedances else (k + 1) / (b + 1)


def harness_pvalues(harness, flags, n, rho, reps, seed, model, demography=None, exceedances=0, outgroup=1):
    cmd = [harness, "pvalues", "--flags", flags, "--n", str(n), "--sites", str(NUM_SITES), "--recomb", str(rho),
           "--reps", str(reps), "--seed", str(seed), "--null-model", model.split("+")[0]]
    if outgroup > 1:
        cmd += ["--outgroup-sequences", str(outgroup)]
    if demography:
        cmd += ["--demography", demography]
    if exceedances:
        cmd += ["--exceedances", str(exceedances)]
    text = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    # Too few variable sites of one kind for a window G-test: no G P-values.
    g_tests = int(values["min_window"]) < int(values["max_window"])

    def p(test):
        k = int(values["count_" + test])
        return sequential_p(k, int(values["used_" + test]), exceedances) if exceedances else k / reps

    return [p(test) if g_tests or test in ("runs", "KS") else math.nan for test in TESTS]


def run_cell(harness, n, split, rho, genes, reps, models, jobs, seed):
    """A cell's null genes tested by each of `models`; "coalescent+adaptive"
    is the coalescent model with sequential stopping at ADAPTIVE_EXCEEDANCES,
    `reps` its cap."""
    flags, skipped = scrm_genes(n, split, rho, genes, seed)
    pvalues = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for model in models:
            h = ADAPTIVE_EXCEEDANCES if model.endswith("+adaptive") else 0
            futures = [pool.submit(harness_pvalues, harness, f, n, rho, reps, seed + 7919 * (i + 1), model,
                                   exceedances=h)
                       for i, f in enumerate(flags)]
            pvalues[model] = np.array([f.result() for f in futures])
    return {"n": n, "split": split, "rho": rho, "genes": len(flags), "skipped": skipped, "pvalues": pvalues}


HISTORY_MODELS = ("coalescent", "coalescent+demography")


def run_history(harness, index, genes, reps, models, jobs, seed, folder):
    """One history's null genes, tested by each of `models`."""
    label, scrm_options, epochs = HISTORIES[index]
    demography = os.path.join(folder, f"history{index}.yaml")
    with open(demography, "w") as f:
        f.write(demes_yaml(epochs, HISTORY_SPLIT))
    flags, skipped = scrm_genes(HISTORY_SAMPLE, HISTORY_SPLIT, HISTORY_RHO, genes, seed, HISTORY_THETA,
                                scrm_options)
    pvalues = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for model in models:
            given = demography if model == "coalescent+demography" else None
            futures = [pool.submit(harness_pvalues, harness, f, HISTORY_SAMPLE, HISTORY_RHO, reps,
                                   seed + 7919 * (i + 1), "coalescent", given)
                       for i, f in enumerate(flags)]
            pvalues[model] = np.array([f.result() for f in futures])
    return {"history": label, "scrm": " ".join(scrm_options), "genes": len(flags), "skipped": skipped,
            "pvalues": pvalues}


# The whole outgroup sample: null genes of OUTGROUP_SAMPLE outgroup sequences
# (scrm -I 2 n m), classed as --outgroup-all classes them, each tested by the
# coalescent model with one outgroup lineage (the model as it was) and with
# the whole sample's lineages, side by side; the history study's n, THETA
# and RHO, at each split of OUTGROUP_SPLITS.
OUTGROUP_SAMPLE = 5
OUTGROUP_SPLITS = (0.5, 2.0)
OUTGROUP_MODELS = ("coalescent, 1 outgroup lineage", f"coalescent, {OUTGROUP_SAMPLE} outgroup lineages")


def run_outgroup_sample(harness, split, genes, reps, jobs, seed):
    flags, skipped = scrm_genes(HISTORY_SAMPLE, split, HISTORY_RHO, genes, seed, HISTORY_THETA,
                                outgroup=OUTGROUP_SAMPLE)
    pvalues = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for model, m in zip(OUTGROUP_MODELS, (1, OUTGROUP_SAMPLE)):
            futures = [pool.submit(harness_pvalues, harness, f, HISTORY_SAMPLE, HISTORY_RHO, reps,
                                   seed + 7919 * (i + 1), "coalescent", outgroup=m)
                       for i, f in enumerate(flags)]
            pvalues[model] = np.array([f.result() for f in futures])
    return {"split": split, "genes": len(flags), "skipped": skipped, "pvalues": pvalues}


def outgroup_markdown(cells, reps):
    n, m = HISTORY_SAMPLE, OUTGROUP_SAMPLE
    lines = [f"Null genes from scrm ({n} ingroup sequences and {m} of the outgroup species, `scrm {n + m} G -t "
             f"{HISTORY_THETA:g} -r {HISTORY_RHO:g} {NUM_SITES} -I 2 {n} {m} -ej T 2 1`), sites classed as "
             "`--outgroup-all` classes them (a site polymorphic in the outgroup alone left out), each gene tested "
             f"with {reps} replicates, the true RHO and the divergence time estimated from the gene. Share of "
             "genes with P < 0.05 (standard error):",
             "",
             "| split T (4N gen.) | genes (with G-tests) | model | " + " | ".join(TESTS) + " |",
             "|---|---|---|" + "---|" * len(TESTS)]
    for cell in cells:
        for model in OUTGROUP_MODELS:
            values = cell["pvalues"][model]
            with_g = int(np.sum(~np.isnan(values[:, 0])))
            shares = []
            for k in range(len(TESTS)):
                s = summarise(values[:, k])
                shares.append(f"{s['below5']:.3f} ({s['se5']:.3f})")
            lines.append(f"| {cell['split']:g} | {cell['genes']} ({with_g}) | {model} | " + " | ".join(shares) + " |")
    return "\n".join(lines) + "\n"


def history_markdown(cells, models, genes, reps):
    lines = [f"Null genes from scrm ({genes} per history: {HISTORY_SAMPLE} ingroup sequences and one outgroup, "
             f"{NUM_SITES} sites, THETA {HISTORY_THETA:g}, RHO {HISTORY_RHO:g}, the species split "
             f"{HISTORY_SPLIT:g} x 4N generations ago; times below in 4N generations, N the ingroup's present "
             f"size), each tested with {reps} replicates and the true RHO by the constant-size coalescent model "
             "(the divergence time estimated from the gene) and by the same history given as a Demes file "
             "(`--demography`; the split from the file). Made by validation/calibration.py --histories.\n",
             "#### Share of genes with P < 0.05 (standard error)\n",
             "| history of the ingroup | scrm options | genes (with G-tests) | model | " + " | ".join(TESTS) + " |",
             "|---|---|---|---|" + "---|" * len(TESTS)]
    for cell in cells:
        for model in models:
            row = [summarise(cell["pvalues"][model][:, i]) for i in range(len(TESTS))]
            values = [f"{r['below5']:.3f} ({r['se5']:.3f})" for r in row]
            with_g = int(np.sum(~np.isnan(cell["pvalues"][model][:, 0])))
            lines.append(f"| {cell['history']} | `{cell['scrm'] or 'none'}` | {cell['genes']} ({with_g}) | {model} | "
                         + " | ".join(values) + " |")
    return "\n".join(lines) + "\n"


def too_often(cell, model):
    """The tests of `model` whose share below 0.05 exceeds 0.05 by more than
    three standard errors, as messages."""
    failures = []
    for k, test in enumerate(TESTS):
        p = cell["pvalues"][model][:, k]
        p = p[~np.isnan(p)]
        limit = 0.05 + 3 * math.sqrt(0.05 * 0.95 / len(p))
        share = float(np.mean(p < 0.05))
        if share > limit:
            where = cell.get("history") or f"T {cell['split']:g} RHO {cell['rho']:g} n {cell['n']}"
            failures.append(f"FAIL: {where} ({model}): {test} share below 0.05 {share:.3f} > {limit:.3f}")
    return failures


def summarise(p):
    """Share below 0.05 and 0.01 with standard errors and the KS P-value,
    over the genes the test could be done on."""
    p = p[~np.isnan(p)]
    g = len(p)
    if g == 0:
        return {"below5": math.nan, "se5": math.nan, "below1": math.nan, "se1": math.nan, "ks": math.nan}
    below5 = float(np.mean(p < 0.05))
    below1 = float(np.mean(p < 0.01))
    return {
        "below5": below5,
        "se5": math.sqrt(below5 * (1 - below5) / g),
        "below1": below1,
        "se1": math.sqrt(below1 * (1 - below1) / g),
        "ks": float(stats.kstest(p, "uniform").pvalue),
    }


def markdown(cells, models):
    lines = []
    for title, key, se in (("Share of genes with P < 0.05 (standard error)", "below5", "se5"),
                           ("Share of genes with P < 0.01 (standard error)", "below1", "se1"),
                           ("Kolmogorov-Smirnov test of uniform P-values (its P-value)", "ks", None)):
        lines.append(f"#### {title}\n")
        lines.append("| split T (4N gen.) | RHO | n | genes (with G-tests) | model | " + " | ".join(TESTS) + " |")
        lines.append("|---|---|---|---|---|" + "---|" * len(TESTS))
        for cell in cells:
            for model in models:
                row = [summarise(cell["pvalues"][model][:, i]) for i in range(len(TESTS))]
                if se:
                    values = [f"{r[key]:.3f} ({r[se]:.3f})" for r in row]
                else:
                    values = [f"{r[key]:.3f}" for r in row]
                with_g = int(np.sum(~np.isnan(cell["pvalues"][model][:, 0])))
                lines.append(f"| {cell['split']:g} | {cell['rho']:g} | {cell['n']} | {cell['genes']} ({with_g}) | {model} | "
                             + " | ".join(values) + " |")
        lines.append("")
    return "\n".join(lines)


def qq_svg(cells, models, test_index=0):
    """QQ plots of the max G P-values, one panel per cell with n = 12: the
    expected uniform quantile across, the observed P-value up."""
    colours = {"classic": "#c0392b", "coalescent": "#2471a3"}
    panel, gap, left, top = 150, 30, 60, 50
    chosen = [c for c in cells if c["n"] == max(c2["n"] for c2 in cells)]
    splits = sorted({c["split"] for c in chosen})
    rhos = sorted({c["rho"] for c in chosen})
    width = left + len(rhos) * (panel + gap) + 20
    height = top + len(splits) * (panel + gap)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="18" font-size="13">Max G P-values of null genes, n = 12 '
           '(uniform quantile across, P-value up)</text>']
    x = left
    for model in models:
        out.append(f'<rect x="{x}" y="26" width="10" height="10" fill="{colours[model]}"/>'
                   f'<text x="{x + 14}" y="35">{model}</text>')
        x += 110
    for row, split in enumerate(splits):
        for col, rho in enumerate(rhos):
            cell = next((c for c in chosen if c["split"] == split and c["rho"] == rho), None)
            x0 = left + col * (panel + gap)
            y0 = top + row * (panel + gap)
            out.append(f'<rect x="{x0}" y="{y0}" width="{panel}" height="{panel}" fill="none" stroke="#888"/>')
            out.append(f'<line x1="{x0}" y1="{y0 + panel}" x2="{x0 + panel}" y2="{y0}" stroke="#aaa" '
                       'stroke-dasharray="3,3"/>')
            out.append(f'<text x="{x0 + 4}" y="{y0 + 13}">T {split:g}, RHO {rho:g}</text>')
            if cell is None:
                continue
            for model in models:
                p = cell["pvalues"][model][:, test_index]
                p = np.sort(p[~np.isnan(p)])
                expected = (np.arange(1, len(p) + 1) - 0.5) / len(p)
                points = " ".join(f"{x0 + e * panel:.1f},{y0 + panel - q * panel:.1f}" for e, q in zip(expected, p))
                out.append(f'<polyline points="{points}" fill="none" stroke="{colours[model]}" stroke-width="1.5"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--harness", default=os.path.join("build", "validation", "halvorn_pvalues"))
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--quick", action="store_true", help="two cells, coalescent model, pass/fail")
    mode.add_argument("--full", action="store_true", help="the whole grid, both models")
    mode.add_argument("--outgroup-sample", action="store_true",
                      help=f"the whole outgroup sample: {OUTGROUP_SAMPLE} outgroup sequences, one outgroup lineage "
                           "and the whole sample's lineages side by side")
    mode.add_argument("--histories", action="store_true",
                      help="the species-history study: constant-size and demographic models side by side")
    parser.add_argument("--genes", type=int, default=None, help="genes per cell (full: 200, quick: 75)")
    parser.add_argument("--reps", type=int, default=None, help="Halvorn replicates per gene (full: 200, quick: 100)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", type=int, default=20261217)
    parser.add_argument("--table", help="write the markdown tables here")
    parser.add_argument("--figure", help="write the QQ figure (SVG) here")
    parser.add_argument("--rho", type=float, nargs="+", help="only the cells with these RHO (full grid)")
    parser.add_argument("--adaptive", action="store_true",
                        help="also test each cell's genes by the coalescent model with sequential stopping "
                             f"(H {ADAPTIVE_EXCEEDANCES}, --reps the cap)")
    parser.add_argument("--save", help="keep every cell's P-values here (JSON), written after each cell")
    parser.add_argument("--load", nargs="+", help="make the table and figure from P-values kept with --save instead")
    args = parser.parse_args()

    if shutil.which("scrm") is None:
        print("calibration skipped: scrm is needed (Debian: scrm)")
        return 77
    if not os.access(args.harness, os.X_OK):
        print(f"calibration: no harness at {args.harness} (build the halvorn_pvalues target)", file=sys.stderr)
        return 2

    if args.outgroup_sample:
        genes = args.genes or 300
        reps = args.reps or 200
        cells = []
        for index, split in enumerate(OUTGROUP_SPLITS):
            cell = run_outgroup_sample(args.harness, split, genes, reps, args.jobs, args.seed + 1000 * index)
            cells.append(cell)
            print(f"T {split:g}: {cell['genes']} genes ({cell['skipped']} without P or F)", flush=True)
        table = outgroup_markdown(cells, reps)
        if args.table:
            with open(args.table, "w") as f:
                f.write(table)
        else:
            print(table)
        return 0

    if args.histories:
        genes = args.genes or 300
        reps = args.reps or 200
        cells = []
        with tempfile.TemporaryDirectory() as folder:
            for index, (label, _, _) in enumerate(HISTORIES):
                cell = run_history(args.harness, index, genes, reps, HISTORY_MODELS, args.jobs,
                                   args.seed + 1000 * index, folder)
                cells.append(cell)
                shares = "  ".join(f"{m}: " + " ".join(f"{t} {summarise(cell['pvalues'][m][:, k])['below5']:.3f}"
                                                        for k, t in enumerate(TESTS)) for m in HISTORY_MODELS)
                print(f"{label}: {cell['genes']} genes ({cell['skipped']} without P or F)  {shares}", flush=True)
        table = history_markdown(cells, HISTORY_MODELS, genes, reps)
        if args.table:
            with open(args.table, "w") as f:
                f.write(table)
        else:
            print(table)
        return 0

    if args.quick:
        grid = QUICK_CELLS
        models = ("coalescent",)
        genes = args.genes or 75
        reps = args.reps or 100
    else:
        # The cells with recombination first: they are where the models differ.
        grid = sorted(((split, rho, n) for n in SAMPLES for split in SPLITS for rho in RHOS),
                      key=lambda cell: (cell[1] == 0, -cell[2], cell[0], cell[1]))
        if args.rho is not None:
            grid = [cell for cell in grid if cell[1] in args.rho]
        models = MODELS
        genes = args.genes or 200
        reps = args.reps or 200
    if args.adaptive:
        models = models + ("coalescent+adaptive",)

    cells = []
    for path in args.load or []:
        with open(path) as f:
            kept = json.load(f)
        genes, reps, models = kept["genes"], kept["reps"], tuple(kept["models"])
        for cell in kept["cells"]:
            cell["pvalues"] = {m: np.array(v, dtype=float) for m, v in cell["pvalues"].items()}
            cells.append(cell)
        grid = []
    for i, (split, rho, n) in enumerate(grid):
        cell = run_cell(args.harness, n, split, rho, genes, reps, models, args.jobs, args.seed + 1000 * i)
        cells.append(cell)
        if args.save:
            with open(args.save, "w") as f:
                json.dump({"genes": genes, "reps": reps, "models": list(models),
                           "cells": [dict(c, pvalues={m: np.where(np.isnan(v), None, v).tolist()
                                                      for m, v in c["pvalues"].items()}) for c in cells]}, f)
        shares = "  ".join(f"{m}: " + " ".join(f"{t} {summarise(cell['pvalues'][m][:, k])['below5']:.3f}"
                                                for k, t in enumerate(TESTS)) for m in models)
        print(f"T {split:g} RHO {rho:g} n {n}: {cell['genes']} genes ({cell['skipped']} without P or F)  {shares}",
              flush=True)

    cells.sort(key=lambda c: (c["n"], c["split"], c["rho"]))
    table = markdown(cells, models)
    if args.table:
        header = (f"Null genes from scrm ({genes} per cell, THETA {THETA[5]:g} for n = 5 and {THETA[12]:g} for "
                  f"n = 12, {NUM_SITES} sites), each tested with {reps} replicates, the true RHO and the "
                  "divergence time estimated from the gene. Made by validation/calibration.py.\n\n")
        with open(args.table, "w") as f:
            f.write(header + table)
    else:
        print(table)
    if args.figure:
        with open(args.figure, "w") as f:
            f.write(qq_svg(cells, models))

    failed = False
    if args.quick:
        failures = [message for cell in cells for message in too_often(cell, "coalescent")]
        with tempfile.TemporaryDirectory() as folder:
            cell = run_history(args.harness, QUICK_HISTORY, genes, reps, ("coalescent+demography",), args.jobs,
                               args.seed + 500, folder)
        failures += too_often(cell, "coalescent+demography")
        # Sequential stopping: Besag-Clifford P-values of null genes are as valid as a fixed B's.
        split, rho, n = QUICK_CELLS[0]
        cell = run_cell(args.harness, n, split, rho, genes, QUICK_ADAPTIVE_CAP, ("coalescent+adaptive",), args.jobs,
                        args.seed + 700)
        shares = " ".join(f"{t} {summarise(cell['pvalues']['coalescent+adaptive'][:, k])['below5']:.3f}"
                          for k, t in enumerate(TESTS))
        print(f"T {split:g} RHO {rho:g} n {n}, H {ADAPTIVE_EXCEEDANCES} cap {QUICK_ADAPTIVE_CAP}: {shares}")
        failures += too_often(cell, "coalescent+adaptive")
        for message in failures:
            print(message)
        failed = bool(failures)
        print("calibration subset: " + ("FAILED" if failed else "passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
