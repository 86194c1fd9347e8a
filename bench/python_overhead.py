#!/usr/bin/python3
"""What the Python module saves over the halvorn program, in processor time.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py build/halvorn [GENES]

1. The bundled example (one gene, R = 0 and 10, 1000 replicates): halvorn.run
   in this process against `halvorn run` as a process, each repeated.
2. A study of GENES (200) small genes made from numpy arrays: in this process
   sites_from_haplotypes then run, against a loop of processes per gene
   (`halvorn sites --vcf --variants-only` on the gene's VCF, then `halvorn
   run`), the VCF written by Python in both cases' place for the loop.

Processor time is user + system of this process and of its children, so the
numbers hold on a shared machine; wall time is shown too.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import halvorn

BINARY = sys.argv[1] if len(sys.argv) > 1 else "build/halvorn"
GENES = int(sys.argv[2]) if len(sys.argv) > 2 else 200
EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "example.txt"


def cpu():
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def measure(action, repeats):
    start_cpu, start_wall = cpu(), time.monotonic()
    for i in range(repeats):
        action(i)
    return (cpu() - start_cpu) / repeats, (time.monotonic() - start_wall) / repeats


def command(*args):
    subprocess.run([BINARY, *map(str, args)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def example_sites():
    lines = EXAMPLE.read_text().splitlines()
    rows = [line.split() for line in lines[2 : 2 + int(lines[1].split()[0])]]
    kinds = "".join("P" if "p" in row[1].lower() else "F" for row in rows)
    return halvorn.Sites([int(row[0]) for row in rows], kinds, 12, 2400, name=lines[0])


def one_gene(folder):
    sites = example_sites()
    module = measure(lambda i: halvorn.run(sites, [0, 10], 1000, seed=i + 1), 10)

    def process(i):
        command("run", "--input", EXAMPLE, "--output", folder / "r.txt", "--force", "--sequences", 12, "--length",
                2400, "--recombination", "0,10", "--replicates", 1000, "--seed", i + 1, "--quiet", "--threads", 1)

    program = measure(process, 10)
    empty = measure(lambda i: halvorn.run(sites, 0, 1, seed=1), 50)
    print(f"One gene, 1000 replicates x 2 parameters (mean of 10):")
    print(f"  halvorn.run      {module[0] * 1000:8.1f} ms processor, {module[1] * 1000:8.1f} ms wall")
    print(f"  halvorn run      {program[0] * 1000:8.1f} ms processor, {program[1] * 1000:8.1f} ms wall")
    print(f"  halvorn.run with 1 replicate (the call's own cost): {empty[0] * 1000:.2f} ms processor")


def make_genes(count):
    rng = np.random.default_rng(2026)
    genes = []
    for _ in range(count):
        length, variants = 1000, 40
        positions = np.sort(rng.choice(np.arange(1, length + 1), variants, replace=False))
        haplotypes = (rng.random((variants, 10)) < rng.random((variants, 1))).astype(np.int64)
        haplotypes[::4] = haplotypes[::4, :1]
        outgroup = (rng.random(variants) < 0.3).astype(np.int64)
        genes.append((haplotypes, positions, outgroup, length))
    return genes


def write_vcf(path, gene):
    haplotypes, positions, outgroup, length = gene
    names = [f"h{i + 1}" for i in range(haplotypes.shape[1])]
    lines = ["##fileformat=VCFv4.2", f"##contig=<ID=g,length={length}>",
             '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
             "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT", *names, "out"])]
    for v, position in enumerate(positions):
        calls = [str(a) for a in haplotypes[v]] + [str(outgroup[v])]
        lines.append("\t".join(["g", str(position), ".", "A", "C", ".", ".", ".", "GT", *calls]))
    path.write_text("\n".join(lines) + "\n")


def study(folder):
    genes = make_genes(GENES)

    def in_process(_):
        for gene in genes:
            sites = halvorn.sites_from_haplotypes(*gene)
            if sites.polymorphisms and sites.fixed_differences:
                halvorn.run(sites, 0, 100, seed=1)

    def processes(_):
        for i, gene in enumerate(genes):
            vcf = folder / "gene.vcf"
            write_vcf(vcf, gene)
            done = subprocess.run([BINARY, "sites", "--vcf", vcf, "--outgroup", "out", "--region",
                                   f"g:1-{gene[3]}", "--variants-only", "--output", folder / "g.txt", "--force"],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                continue
            text = (folder / "g.txt").read_text().splitlines()
            kinds = {line.split()[1] for line in text[2:]}
            if kinds == {"P", "F"}:
                length = next(w for w in (done.stdout + done.stderr).split("--length ")[1:]).split()[0]
                command("run", "--input", folder / "g.txt", "--output", folder / "r.txt", "--force", "--sequences",
                        10, "--length", length, "--recombination", 0, "--replicates", 100, "--seed", 1, "--quiet",
                        "--threads", 1)

    module = measure(in_process, 1)
    program = measure(processes, 1)
    scale = 1000 / GENES
    print(f"A study of {GENES} genes (10 haplotypes, 40 variants, 100 replicates each), x{scale:g} for 1,000:")
    print(f"  in one process     {module[0]:7.2f} s processor, {module[1]:7.2f} s wall"
          f"  -> 1,000 genes about {module[0] * scale:.1f} s processor")
    print(f"  a loop of processes {program[0]:7.2f} s processor, {program[1]:7.2f} s wall"
          f"  -> 1,000 genes about {program[0] * scale:.1f} s processor")
    print(f"  ratio (processes / module, processor time): {program[0] / module[0]:.1f}")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        one_gene(Path(folder))
        study(Path(folder))
