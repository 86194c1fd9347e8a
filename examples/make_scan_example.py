#!/usr/bin/env python3
"""Writes examples/scan/, the bundled example set for `halvorn scan`.

Seven made-up gene alignments, each 11 ingroup sequences (sp1_01 ..
sp1_11) and one outgroup (sp2_out), drawn from fixed-seed generators so the
files are the same on every run:

    python3 examples/make_scan_example.py examples/scan

Every gene starts from a random ancestral sequence copied to every
sequence; the outgroup then gets its fixed differences and the ingroup its
polymorphisms (a derived base carried by 1 to 5 sequences). In most genes
both are spread evenly along the gene. In `clus1` and `clus2` they are
planted apart: the polymorphisms mostly in the first part of the gene, the
fixed differences mostly in the rest (strongly in clus1, a little less in clus2).
`nofix` has polymorphisms but no fixed difference, so it cannot be tested.
A few gaps and Ns make columns to skip; `per` is written gzip-compressed.
"""

import gzip
import os
import sys

BASES = "ACGT"
INGROUP = 11

# name, columns, polymorphisms, fixed differences, share of the polymorphisms in the first part, where it ends
GENES = [
    ("adh", 1800, 24, 18, None, None),
    ("clus1", 2000, 30, 26, 0.9, 0.45),
    ("clus2", 1600, 22, 20, 0.85, 0.5),
    ("est6", 1200, 16, 14, None, None),
    ("nofix", 900, 12, 0, None, None),
    ("per", 2400, 28, 22, None, None),
    ("rp49", 1000, 14, 12, None, None),
]


class Generator:
    """A 64-bit linear congruential generator; its high bits are the draws."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % n


def make_gene(seed, columns, polymorphisms, fixed, clustered, split):
    rng = Generator(seed)
    ancestor = [BASES[rng.below(4)] for _ in range(columns)]
    ingroup = [list(ancestor) for _ in range(INGROUP)]
    outgroup = list(ancestor)
    used = set()

    def fresh_column(low, high):
        while True:
            column = low + rng.below(high - low)
            if column not in used:
                used.add(column)
                return column

    def other_base(base):
        while True:
            candidate = BASES[rng.below(4)]
            if candidate != base:
                return candidate

    def column_in(first_part):
        cut = int(columns * split)
        return fresh_column(10, cut) if first_part else fresh_column(cut, columns - 10)

    for _ in range(fixed):
        if clustered is None:
            column = fresh_column(10, columns - 10)
        else:
            column = column_in(rng.below(100) >= clustered * 100)
        outgroup[column] = other_base(ancestor[column])
    for _ in range(polymorphisms):
        if clustered is None:
            column = fresh_column(10, columns - 10)
        else:
            column = column_in(rng.below(100) < clustered * 100)
        derived = other_base(ancestor[column])
        for _ in range(1 + rng.below(5)):
            ingroup[1 + rng.below(INGROUP - 1)][column] = derived
        ingroup[0][column] = derived
    start = rng.below(columns - 10)
    for row in (2, 3):
        for column in range(start, start + 6):
            ingroup[row][column] = "-"
    for _ in range(3):
        ingroup[rng.below(INGROUP)][rng.below(columns)] = "N"
    names = ["sp1_%02d" % (i + 1) for i in range(INGROUP)] + ["sp2_out"]
    rows = ingroup + [outgroup]
    text = ""
    for name, row in zip(names, rows):
        text += ">" + name + "\n"
        sequence = "".join(row)
        for i in range(0, len(sequence), 60):
            text += sequence[i : i + 60] + "\n"
    return text


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "examples/scan"
    os.makedirs(folder, exist_ok=True)
    for number, (name, columns, polymorphisms, fixed, clustered, split) in enumerate(GENES):
        text = make_gene(1000 + number, columns, polymorphisms, fixed, clustered, split)
        if name == "per":
            with open(os.path.join(folder, name + ".fa.gz"), "wb") as raw:
                with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as compressed:
                    compressed.write(text.encode())
        else:
            with open(os.path.join(folder, name + ".fa"), "w") as plain:
                plain.write(text)


if __name__ == "__main__":
    main()
