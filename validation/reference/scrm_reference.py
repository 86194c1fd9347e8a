"""An independent simulation of Halvorn's replicates, built on scrm.

The model: n ingroup sequences and one outgroup sequence of L sites, in two
populations of the same size with no migration, which merge at the
divergence time T (clamped at 0) into one ancestral population of that size;
recombination inside the sequence.

Clocks. Halvorn's clock lets each pair of lineages coalesce at rate 2 and a
lineage spanning the whole sequence recombine at rate R (R / (L - 1) for each
of the L - 1 links between adjacent sites). scrm measures time in 4 N0
generations, on which a pair of lineages in a population of N0 diploids
coalesces at rate 4 N0 / (2 N0) = 2, and "-r R L" sets the rate per unit of
sequence to R / (L - 1) (scrm divides the locus rate by L - 1). scrm's
sequence is continuous, [0, L); the local tree it prints for a segment
covers the integer points inside it (segment length = ceil(end) - ceil(start)),
so site s of Halvorn is the point s - 1, and the stretch between two adjacent
sites (s - 1, s) has length 1 and recombination rate R / (L - 1), exactly
Halvorn's rate per link. Both factors are 1: scrm is called with Halvorn's R
and T unchanged:

    scrm n+1 K -O -l -1 -r R L -I 2 n 1 -ej T 2 1 -p 12

(-l -1 simulates the exact ancestral recombination graph; -O prints each
local tree as parent and node-time arrays, the same trees that -T prints in
Newick form; -p 12 prints 12 significant digits.)

Weights, from the local tree at a site: J is the time at which the
outgroup's lineage joins (the time of the outgroup leaf's parent). The
ingroup coalescences recorded at the site are the internal nodes below J
(all of them ingroup-only). With S their sum and C the latest of them (0 if
none), the polymorphism weight is S + C and the fixed-difference weight is
(J - C) + J when J > C, else J.

Placement: every polymorphism falls on a site drawn with probability
proportional to the polymorphism weight, every fixed difference on one drawn
by the fixed-difference weight, each at a uniform position inside its site;
the flags are read in order of position. A replicate whose total
polymorphism weight is 0 is simulated again, as Halvorn does.
"""

import shutil
import subprocess

import numpy as np

import halvorn_statistics as hs

LD = np.longdouble


def divergence_time(n, num_poly, num_fixed):
    """Halvorn's estimate, each stored value rounded to a 64-bit real."""
    s1 = 0.0
    s2 = 0.0
    for i in range(2, n + 1):
        s1 = float(LD(s1) + LD(2) / LD(i - 1))
        s2 = float(LD(s2) + LD(2) / (LD(i) * LD(i - 1)))
    q = float(LD(num_fixed) / LD(num_poly) * LD(s1))
    return float((LD(s2) + LD(q)) / LD(2) - LD(1))


def scrm_available():
    return shutil.which("scrm") is not None


def scrm_command(n, num_sites, recomb, t_split, loci, seed):
    cmd = ["scrm", str(n + 1), str(loci), "-O", "-l", "-1"]
    if recomb > 0:
        cmd += ["-r", repr(float(recomb)), str(num_sites)]
    cmd += ["-I", "2", str(n), "1", "-ej", repr(float(t_split)), "2", "1",
            "-p", "12", "-seed", str(seed % 2**31), str((seed * 7919 + 17) % 2**31), str((seed * 104729 + 3) % 2**31)]
    return cmd


def _tree_weights(block, n, with_length, num_sites):
    """Weights of every local tree of one locus: (lengths, wp, wf)."""
    text = (block.replace('{"length":', " ")
            .replace('{"parents":[', " ")
            .replace(', "parents":[', " ")
            .replace('], "node_times":[', " ")
            .replace("]}", " ")
            .replace(",", " "))
    nodes = 2 * n + 1
    values = np.array(text.split(), dtype=float)
    width = 2 * nodes + (1 if with_length else 0)
    values = values.reshape(-1, width)
    if with_length:
        lengths = values[:, 0].astype(np.int64)
        values = values[:, 1:]
    else:
        lengths = np.array([num_sites], dtype=np.int64)
    parents = values[:, :nodes].astype(np.int64)
    times = values[:, nodes:]
    rows = np.arange(len(times))
    join = times[rows, parents[:, n] - 1]
    internal = times[:, n + 1:]
    recorded = np.where(internal < join[:, None], internal, 0.0)
    last = recorded.max(axis=1)
    wp = recorded.sum(axis=1) + last
    wf = np.where(join > last, (join - last) + join, join)
    return lengths, wp, wf, join, last


def site_weights(n, num_sites, recomb, t_split, loci, seed, keep_zero=False):
    """Yields (wp, wf) arrays over sites 1..L, one pair per locus scrm gives.

    Loci whose total polymorphism weight is 0 are left out unless keep_zero.
    """
    cmd = scrm_command(n, num_sites, recomb, t_split, loci, seed)
    with_length = recomb > 0
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, bufsize=1 << 20)
    block = []
    started = False

    def finish():
        lengths, wp, wf, _, _ = _tree_weights("".join(block), n, with_length, num_sites)
        if lengths.sum() != num_sites:
            raise RuntimeError(f"scrm segments cover {lengths.sum()} sites, not {num_sites}")
        return np.repeat(wp, lengths), np.repeat(wf, lengths)

    try:
        for line in proc.stdout:
            if line.startswith("//"):
                if started:
                    wp, wf = finish()
                    if keep_zero or wp.sum() > 0:
                        yield wp, wf
                started = True
                block = []
            elif line.startswith("{"):
                block.append(line)
        if started:
            wp, wf = finish()
            if keep_zero or wp.sum() > 0:
                yield wp, wf
        if proc.wait() != 0:
            raise RuntimeError("scrm failed: " + " ".join(cmd))
    finally:
        # The caller may stop early: end scrm instead of leaving it blocked.
        if proc.poll() is None:
            proc.kill()
        proc.stdout.close()
        proc.wait()


def place(wp, wf, num_poly, num_fixed, rng):
    """The flags of one replicate, in order of position."""
    cp = np.cumsum(wp)
    cf = np.cumsum(wf)
    site_p = np.searchsorted(cp, rng.random(num_poly) * cp[-1], side="right")
    site_f = np.searchsorted(cf, rng.random(num_fixed) * cf[-1], side="right")
    pos = np.concatenate([site_p, site_f]) + rng.random(num_poly + num_fixed)
    flags = np.concatenate([np.ones(num_poly, np.int8), np.zeros(num_fixed, np.int8)])
    return flags[np.argsort(pos, kind="stable")]


def replicate_weights(n, num_sites, recomb, t_split, count, seed, tally=None):
    """Exactly `count` weight pairs with positive polymorphism total, asking
    scrm again (with a new seed) when too many came out 0. tally["genealogies"]
    counts every genealogy used or left out on the way."""
    tally = {} if tally is None else tally
    tally.setdefault("genealogies", 0)
    made = 0
    round_ = 0
    ask = count
    while made < count:
        got = 0
        for wp, wf in site_weights(n, num_sites, recomb, t_split, ask, seed + 1_000_003 * round_, keep_zero=True):
            tally["genealogies"] += 1
            if wp.sum() <= 0:
                continue
            yield wp, wf
            made += 1
            got += 1
            if made == count:
                return
        round_ += 1
        rate = max(got / ask, 0.05)
        ask = int((count - made) / rate * 1.2) + 10


def tail_counts(flag_text, n, num_sites, recomb, reps, seed, batch=2000):
    """Counts of replicates passing each tail test, simulated through scrm,
    and under "genealogies" the number of genealogies used (more than reps
    when some had a total polymorphism weight of 0)."""
    observed = hs.Observed(hs.flags_from_text(flag_text))
    t = max(divergence_time(n, observed.num_poly, observed.num_fixed), 0.0)
    rng = np.random.default_rng(seed)
    counts = {k: 0 for k in hs.STATISTICS}
    rows = []

    def flush():
        passes = hs.tail_passes(np.array(rows), observed)
        for k in counts:
            counts[k] += int(np.count_nonzero(passes[k]))
        rows.clear()

    tally = {}
    for wp, wf in replicate_weights(n, num_sites, recomb, t, reps, seed, tally):
        rows.append(place(wp, wf, observed.num_poly, observed.num_fixed, rng))
        if len(rows) == batch:
            flush()
    if rows:
        flush()
    counts["genealogies"] = tally["genealogies"]
    return counts
