"""Expected values of the per-site weights, and the estimates to test them.

On Halvorn's clock each pair of lineages coalesces at rate 2, so k lineages
wait Exp(k (k - 1)) for their next coalescence. With a divergence time T far
beyond the ingroup's common ancestor (and no recombination, or n = 2 at the
sites looked at), the ingroup genealogy of a site is complete before the
outgroup can join, and:

- polymorphism weight = total branch length = sum_k k X_k, X_k ~ Exp(k(k-1)):
  mean a_n = 1 + 1/2 + ... + 1/(n-1), variance sum_{k=2..n} 1/(k-1)^2;
- fixed-difference weight = 2 J - C with C the ingroup's coalescence time of
  its last two lineages (the TMRCA, mean 1 - 1/n, variance
  sum_{k=2..n} 1/(k(k-1))^2) and J = T + E, E ~ Exp(2) the wait of the two
  lineages left in the ancestral population: mean 2 T + 1/n, variance
  1 + sum_{k=2..n} 1/(k(k-1))^2.

Two sites of a sample of two, with recombination rate rho between them per
lineage on this clock (rho = R * links / (L - 1)): in units where a pair
coalesces at rate 1 the lineage rate is rho / 2, the classical two-locus
setting with scaled rate rho, whose coalescence times have correlation
(rho + 18) / (rho^2 + 13 rho + 18). The polymorphism weight of a site of a
pair is twice its coalescence time, so it has that correlation too.
Halvorn draws breakpoints so that the first link of a lineage's span
recombines at half rate; a lineage carrying site 1 always starts its span
there, so between sites 1 and 2 Halvorn's rate is R / (2 (L - 1)) and
between sites 1 and L it is R (L - 1.5) / (L - 1).
"""

import numpy as np

import scrm_reference as sr


def harmonic(n):
    return sum(1.0 / i for i in range(1, n))


def expected_large_t(n, t_split):
    tm_var = sum(1.0 / (k * (k - 1)) ** 2 for k in range(2, n + 1))
    return {
        "mean wp": harmonic(n),
        "var wp": sum(1.0 / (k - 1) ** 2 for k in range(2, n + 1)),
        "mean wf": 2.0 * t_split + 1.0 / n,
        "var wf": 1.0 + tm_var,
    }


def two_locus_correlation(rho):
    return (rho + 18.0) / (rho * rho + 13.0 * rho + 18.0)


def halvorn_link_rate(recomb, num_sites, first, last):
    """Halvorn's recombination rate between sites first < last for a lineage
    carrying both, when first == 1 (its span starts there)."""
    assert first == 1
    links = last - first
    return recomb * (links - 0.5) / (num_sites - 1)


def scrm_link_rate(recomb, num_sites, first, last):
    return recomb * (last - first) / (num_sites - 1)


def scrm_weight_samples(n, num_sites, recomb, t_split, reps, seed, sites):
    """(reps, len(sites), 2) array of (wp, wf) at the given 1-based sites,
    from every genealogy (none left out for a zero total)."""
    idx = np.array(sites) - 1
    out = np.empty((reps, len(sites), 2))
    for i, (wp, wf) in enumerate(sr.site_weights(n, num_sites, recomb, t_split, reps, seed, keep_zero=True)):
        out[i, :, 0] = wp[idx]
        out[i, :, 1] = wf[idx]
    return out


def jackknife(samples, statistic, batches=25):
    """(estimate, standard error) of statistic(samples) by the delete-one-
    batch jackknife over contiguous batches."""
    samples = np.asarray(samples)
    full = statistic(samples)
    parts = np.array_split(np.arange(len(samples)), batches)
    leave = np.array([statistic(np.delete(samples, p, axis=0)) for p in parts])
    b = len(parts)
    se = np.sqrt((b - 1) / b * np.sum((leave - leave.mean()) ** 2))
    return full, se


def mean_of(col):
    return lambda s: float(np.mean(s[:, col]))


def var_of(col):
    return lambda s: float(np.var(s[:, col], ddof=1))


def corr_of(col_a, col_b):
    return lambda s: float(np.corrcoef(s[:, col_a], s[:, col_b])[0, 1])


def newick_heights(tree):
    """{leaf label or internal id: height} and parents, from one Newick tree
    with branch lengths (ultrametric, leaves at 0)."""
    pos = 0
    nodes = []  # (label or None, parent index)
    branch = []

    def parse(parent):
        nonlocal pos
        me = len(nodes)
        nodes.append([None, parent])
        branch.append(0.0)
        if tree[pos] == "(":
            pos += 1
            parse(me)
            while tree[pos] == ",":
                pos += 1
                parse(me)
            assert tree[pos] == ")"
            pos += 1
        else:
            start = pos
            while tree[pos] not in ":,);":
                pos += 1
            nodes[me][0] = int(tree[start:pos])
        if pos < len(tree) and tree[pos] == ":":
            pos += 1
            start = pos
            while tree[pos] not in ",);":
                pos += 1
            branch[me] = float(tree[start:pos])
        return me

    parse(-1)
    children = {}
    for i, (_, p) in enumerate(nodes):
        children.setdefault(p, []).append(i)
    height = [0.0] * len(nodes)

    def h(i):
        if nodes[i][0] is not None:
            return 0.0
        c = children[i][0]
        height[i] = h(c) + branch[c]
        for other in children[i][1:]:
            h(other)
        return height[i]

    h(0)
    return nodes, height


def newick_weights(tree, n):
    """(wp, wf) of one Newick local tree, by the same rule as the -O path."""
    nodes, height = newick_heights(tree)
    outgroup = next(i for i, (label, _) in enumerate(nodes) if label == n + 1)
    join = height[nodes[outgroup][1]]
    internal = [height[i] for i, (label, _) in enumerate(nodes) if label is None]
    recorded = [x for x in internal if x < join - 1e-9 * max(join, 1.0)]
    last = max(recorded) if recorded else 0.0
    wp = sum(recorded) + last
    wf = (join - last) + join if join > last else join
    return wp, wf


def newick_site_weights(n, num_sites, recomb, t_split, loci, seed):
    """Per-site weights from scrm's Newick output (-T), for comparing with
    the oriented-forest path on the same seed."""
    import subprocess

    cmd = sr.scrm_command(n, num_sites, recomb, t_split, loci, seed)
    cmd[cmd.index("-O")] = "-T"
    text = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    out = []
    for block in text.split("//")[1:]:
        wps, wfs = [], []
        for line in block.split("\n"):
            line = line.strip()
            if not line:
                continue
            if line.startswith("["):
                length = int(line[1:line.index("]")])
                tree = line[line.index("]") + 1:]
            else:
                length = num_sites
                tree = line
            wp, wf = newick_weights(tree.rstrip(";"), n)
            wps += [wp] * length
            wfs += [wf] * length
        out.append((np.array(wps), np.array(wfs)))
    return out
