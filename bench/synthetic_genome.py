#!/usr/bin/env python3
"""A synthetic genome for the scan's benchmark: null genes from scrm and
genes with planted clustering, written as aligned FASTA files.

Every gene is simulated by scrm under the scan's null model, the
two-species coalescent with recombination (12 ingroup sequences and one
outgroup, 2000 sites, THETA 10, RHO 5, the species split 1 x 4N
generations ago):

    scrm 13 GENES -t 10 -r 5 2000 -I 2 12 1 -ej 1.0 2 1 -seed SEED

Each segregating site becomes one column (its derived base differs from
the ancestral one; columns are made distinct); every other column carries
the gene's ancestral base. A planted gene is a null gene whose fixed
differences (ingroup uniform, outgroup different) are all moved into its
first fifth, each swapped with an invariant column there, so its counts
stay those of a null gene while their placement is as uneven as it gets.

    python3 bench/synthetic_genome.py DIR [--genes 2000] [--planted 20] [--seed 1]

writes DIR/nullNNNN.fa and DIR/plantedNN.fa (the sequences named in1 to
in12 and out) and prints how many genes of each kind it wrote. Genes
without a polymorphism or a fixed difference are kept: the scan skips them.
"""

import argparse
import os
import random
import subprocess
import sys

INGROUP = 12
SITES = 2000
THETA = 10.0
RHO = 5.0
SPLIT = 1.0
BASES = "ACGT"


def scrm_genes(count, seed):
    """Each gene's segregating sites as (position, column of 13 alleles)."""
    command = ["scrm", str(INGROUP + 1), str(count), "-t", str(THETA), "-r", str(RHO), str(SITES), "-I", "2",
               str(INGROUP), "1", "-ej", str(SPLIT), "2", "1", "-seed", str(seed)]
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    genes = []
    for block in text.split("//")[1:]:
        lines = [line for line in block.strip().splitlines() if line]
        segsites = int(lines[0].split()[1])
        if segsites == 0:
            genes.append([])
            continue
        positions = [float(x) for x in lines[1].split()[1:]]
        haplotypes = lines[2:2 + INGROUP + 1]
        genes.append([(positions[s], [h[s] for h in haplotypes]) for s in range(segsites)])
    return genes


def alignment(sites, rng):
    """The 13 sequences of one gene: ancestral bases, and each site's derived base in its own column."""
    ancestral = [rng.choice(BASES) for _ in range(SITES)]
    rows = [list(ancestral) for _ in range(INGROUP + 1)]
    taken = set()
    for position, alleles in sites:
        column = min(int(position * SITES), SITES - 1)
        while column in taken:
            column = (column + 1) % SITES
        taken.add(column)
        derived = rng.choice([b for b in BASES if b != ancestral[column]])
        for row, allele in zip(rows, alleles):
            if allele == "1":
                row[column] = derived
    return rows


def plant(rows, rng):
    """Moves every fixed difference into the first fifth of the gene."""
    ingroup, outgroup = rows[:INGROUP], rows[INGROUP]

    def kind(column):
        bases = {row[column] for row in ingroup}
        if len(bases) > 1:
            return "P"
        return "F" if outgroup[column] not in bases else "I"

    fifth = SITES // 5
    fixed = [c for c in range(fifth, SITES) if kind(c) == "F"]
    invariant = [c for c in range(fifth) if kind(c) == "I"]
    rng.shuffle(invariant)
    for column, target in zip(fixed, invariant):
        for row in rows:
            row[column], row[target] = row[target], row[column]
    return rows


def write_fasta(path, rows):
    names = [f"in{i + 1}" for i in range(INGROUP)] + ["out"]
    with open(path, "w") as out:
        for name, row in zip(names, rows):
            out.write(f">{name}\n{''.join(row)}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--genes", type=int, default=2000, help="null genes")
    parser.add_argument("--planted", type=int, default=20, help="genes with planted clustering")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    genes = scrm_genes(args.genes + args.planted, args.seed)
    for i, sites in enumerate(genes[:args.genes]):
        write_fasta(os.path.join(args.folder, f"null{i + 1:04d}.fa"), alignment(sites, rng))
    for i, sites in enumerate(genes[args.genes:]):
        write_fasta(os.path.join(args.folder, f"planted{i + 1:02d}.fa"), plant(alignment(sites, rng), rng))
    print(f"{args.genes} null genes and {args.planted} planted genes in {args.folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
