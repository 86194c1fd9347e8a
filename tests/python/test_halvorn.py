"""The Python module against the halvorn program built beside it."""
import gzip
import io
import json
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pandas.testing
import pytest

import halvorn

BINARY = os.environ["HALVORN_BINARY"]
EXAMPLES = Path(os.environ["HALVORN_EXAMPLES_DIR"])


def halvorn_command(*args, cwd=None):
    done = subprocess.run([BINARY, *map(str, args)], capture_output=True, text=True, cwd=cwd)
    assert done.returncode == 0, done.stderr
    return done


def example_sites():
    lines = (EXAMPLES / "example.txt").read_text().splitlines()
    count = int(lines[1].split()[0])
    rows = [line.split() for line in lines[2 : 2 + count]]
    kinds = "".join("P" if "p" in row[1].lower() else "F" for row in rows)
    return halvorn.Sites([int(row[0]) for row in rows], kinds, 12, 2400, name=lines[0])


def without(record, *keys):
    return {key: value for key, value in record.items() if key not in keys}


# Each case: the command line's options beyond the shared ones, and the module's.
RUN_CASES = {
    "classic": ([], {}),
    "coalescent": (["--null-model", "coalescent"], {"null_model": "coalescent"}),
    "adaptive": (["--null-model", "coalescent", "--adaptive", "--exceedances", 5],
                 {"null_model": "coalescent", "adaptive": True, "exceedances": 5}),
    "demography": (["--null-model", "coalescent", "--demography", EXAMPLES / "bottleneck.yaml"],
                   {"null_model": "coalescent", "demography": EXAMPLES / "bottleneck.yaml"}),
}


@pytest.mark.parametrize("case", RUN_CASES)
def test_run_gives_the_command_lines_numbers(tmp_path, case):
    options, keywords = RUN_CASES[case]
    if case == "classic":
        sites = example_sites()
        (tmp_path / "sites.txt").write_text(sites.to_text())
        source = ["--input", tmp_path / "sites.txt", "--sequences", 12, "--length", 2400]
    else:
        alignment = EXAMPLES / "example_alignment.fa"
        sites = halvorn.sites_from_alignment(str(alignment), outgroup="outgroup")
        source = ["--alignment", alignment, "--outgroup", "outgroup"]
    halvorn_command("run", *source, "--output", tmp_path / "report.txt", "--recombination", "0,10",
                    "--replicates", 300, "--seed", 7, *options, "--graph", 12,
                    "--table", tmp_path / "run.tsv", "--json", tmp_path / "run.json", "--no-provenance", "--quiet")
    result = halvorn.run(sites, [0, 10], 300, seed=7, graphs=[12], threads=2, **keywords)
    pandas.testing.assert_frame_equal(result.table, pd.read_csv(tmp_path / "run.tsv", sep="\t"))
    expected = json.loads((tmp_path / "run.json").read_text())
    assert without(result.json, "input", "report") == without(expected, "input", "report")
    assert result.json["input"]["sha256"] == expected["input"]["sha256"]
    assert result.report == (tmp_path / "report.txt").read_text()


def scan_command_table(tmp_path, args):
    halvorn_command("scan", *args, "--table", tmp_path / "scan.tsv", "--quiet", "--force")
    return pd.read_csv(tmp_path / "scan.tsv", sep="\t")


def test_scan_gives_the_command_lines_table(tmp_path):
    table = halvorn.scan(str(EXAMPLES / "scan"), outgroup_match="sp2", recombination=[0, 10], replicates=100,
                         seed=5, threads=2)
    expected = scan_command_table(tmp_path, [EXAMPLES / "scan", "--outgroup-match", "sp2", "--recombination",
                                             "0,10", "--replicates", 100, "--seed", 5])
    pandas.testing.assert_frame_equal(table, expected)
    vcf = dict(vcf=str(EXAMPLES / "example.vcf.gz"), genes=str(EXAMPLES / "example_genes.bed"))
    table = halvorn.scan(**vcf, outgroup_sample="out", pass_only=True, recombination=5, replicates=100, seed=5,
                         null_model="classic")
    expected = scan_command_table(tmp_path, ["--vcf", vcf["vcf"], "--genes", vcf["genes"], "--outgroup", "out",
                                             "--pass-only", "--recombination", 5, "--replicates", 100, "--seed", 5,
                                             "--null-model", "classic"])
    pandas.testing.assert_frame_equal(table, expected)
    # The genes' places, last: 1-based, both ends included.
    assert list(table.columns[-3:]) == ["chrom", "start", "end"]
    assert table[["chrom", "start", "end"]].values.tolist() == [["chr2", 1001, 3400], ["chr2", 5001, 6800],
                                                               ["chr2", 8001, 11000]]
    history = str(EXAMPLES / "bottleneck.yaml")
    table = halvorn.scan(str(EXAMPLES / "scan"), outgroup_match="sp2", recombination=[10], replicates=2000, seed=5,
                         demography=history, adaptive=True, exceedances=10)
    expected = scan_command_table(tmp_path, [EXAMPLES / "scan", "--outgroup-match", "sp2", "--recombination", 10,
                                             "--replicates", 2000, "--seed", 5, "--demography", history,
                                             "--adaptive", "--exceedances", 10])
    pandas.testing.assert_frame_equal(table, expected)
    table = halvorn.scan(str(EXAMPLES / "scan"), outgroup_match="sp2", outgroup_all=True, recombination=[0, 10],
                         replicates=20000, seed=5, adaptive=True, fdr=0.05)
    expected = scan_command_table(tmp_path, [EXAMPLES / "scan", "--outgroup-match", "sp2", "--outgroup-all",
                                             "--recombination", "0,10", "--replicates", 20000, "--seed", 5,
                                             "--adaptive", "--fdr", 0.05])
    pandas.testing.assert_frame_equal(table, expected)
    assert list(table.columns[-6:]) == ["outgroup_sequences", "outgroup_polymorphisms", "fdr_max_g", "fdr_runs",
                                        "fdr_ks", "fdr_avg_g"]


def test_sites_from_haplotypes_follow_the_variant_call_rules(tmp_path):
    rng = np.random.default_rng(3)
    variants, length = 120, 600
    positions = np.sort(rng.choice(np.arange(1, length + 1), variants, replace=False))
    haplotypes = rng.choice([0, 1, 2], size=(variants, 8), p=[0.7, 0.25, 0.05])
    haplotypes[rng.random(haplotypes.shape) < 0.01] = -1
    haplotypes[::5] = haplotypes[::5, :1]  # uniform rows, some fixed differences
    outgroup = np.repeat(rng.choice([0, 1, 3], size=(variants, 1), p=[0.5, 0.4, 0.1]), 2, axis=1)
    outgroup[7, 1] = (outgroup[7, 0] + 1) % 4  # heterozygous
    outgroup[9] = -1  # missing
    sites = halvorn.sites_from_haplotypes(haplotypes, positions, outgroup, length, name="g")

    # The same calls as a VCF of diploid samples (haplotypes paired), by hand.
    base = "ACGT"
    lines = ["##fileformat=VCFv4.2", f"##contig=<ID=c,length={length}>",
             '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
             "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT",
                        "i1", "i2", "i3", "i4", "out"])]
    for v in range(variants):
        used = sorted({int(a) for a in haplotypes[v] if a >= 0} | {int(a) for a in outgroup[v] if a >= 0} | {0})
        index = {allele: i for i, allele in enumerate(used)}
        gt = lambda a: "." if a < 0 else str(index[int(a)])
        samples = [gt(haplotypes[v, 2 * i]) + "/" + gt(haplotypes[v, 2 * i + 1]) for i in range(4)]
        samples.append(gt(outgroup[v, 0]) + "/" + gt(outgroup[v, 1]))
        alt = ",".join(base[a] for a in used[1:]) or "."
        lines.append("\t".join(["c", str(positions[v]), ".", base[used[0]], alt, ".", ".", ".", "GT", *samples]))
    (tmp_path / "calls.vcf").write_text("\n".join(lines) + "\n")
    done = halvorn_command("sites", "--vcf", tmp_path / "calls.vcf", "--outgroup", "out", "--region",
                           f"c:1-{length}", "--variants-only", "--name", "g", "--output", tmp_path / "g.sites.txt")
    expected = (tmp_path / "g.sites.txt").read_text().splitlines()
    assert sites.name == expected[0] and len(sites) == int(expected[1])
    assert list(sites.positions) == [int(line.split()[0]) for line in expected[2:]]
    assert sites.kinds == "".join(line.split()[1] for line in expected[2:])
    assert f"--sequences {sites.sequences} --length {sites.length} " in done.stdout + done.stderr


@pytest.mark.parametrize("call, message", [
    (lambda: halvorn.run(example_sites(), -5, 100), "--recombination"),
    (lambda: halvorn.run(example_sites(), 0, 0), "--replicates"),
    (lambda: halvorn.run(example_sites(), 0, 10, seed=-1), "--seed"),
    (lambda: halvorn.run(example_sites(), 0, 10, null_model="other"), "--null-model"),
    (lambda: halvorn.run(halvorn.Sites([1, 2], "PP", 12, 2400), 0, 10), "fixed"),
    (lambda: halvorn.run(halvorn.Sites([1, 2], "PF", 1, 2400), 0, 10), "--sequences"),
    (lambda: halvorn.Sites([1, 2], "PX", 12, 2400), "'P'"),
    (lambda: halvorn.Sites([1, 2, 3], "PF", 12, 2400), "one class per position"),
    (lambda: halvorn.sites_from_alignment("/nonexistent.fa", outgroup="x"), "nonexistent"),
    (lambda: halvorn.sites_from_alignment(str(EXAMPLES / "example_alignment.fa"), outgroup="nobody"), "nobody"),
    (lambda: halvorn.sites_from_haplotypes(np.zeros((2, 3)), [1, 2], [0, 7], 10), "alleles are 0 to 3"),
    (lambda: halvorn.sites_from_haplotypes(np.zeros((2, 3)), [2, 1], [0, 1], 10), "ascending"),
    (lambda: halvorn.scan(str(EXAMPLES / "scan"), recombination=0, replicates=10), "--outgroup"),
])
def test_bad_input_raises_the_command_lines_message(call, message):
    with pytest.raises(halvorn.Error, match=message) as raised:
        call()
    assert isinstance(raised.value, ValueError)


@pytest.mark.parametrize("long_call", [
    lambda: halvorn.run(example_sites(), list(range(20)), 100000, seed=1),
    lambda: halvorn.scan(str(EXAMPLES / "scan"), outgroup_match="sp2", recombination=0, replicates=100000, seed=1),
], ids=["run", "scan"])
def test_sigint_raises_keyboard_interrupt(long_call):
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        long_call()
    timer.join()
    assert time.monotonic() - started < 30  # the whole run takes many minutes
    assert halvorn.run(example_sites(), 0, 20, seed=1).table.shape[0] == 1  # still usable


def test_a_python_thread_runs_while_replicates_are_drawn():
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    seen = []
    halvorn.run(example_sites(), [0, 10], 3000, seed=1, progress=lambda r, k, b: seen.append((r, k, b)))
    stop.set()
    counter.join()
    assert len(ticks) > 20
    assert seen and seen[-1] == (2, 3000, 3000)
