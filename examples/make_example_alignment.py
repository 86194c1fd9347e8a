#!/usr/bin/env python3
"""Writes examples/example_alignment.fa, the bundled example alignment.

A made-up gene: 12 ingroup sequences and 1 outgroup, 2400 columns, drawn
from a fixed-seed generator so the file is the same on every run:

    python3 examples/make_example_alignment.py > examples/example_alignment.fa

An ancestral sequence is copied to every sequence. The outgroup then gets
22 fixed differences spread along the gene; the ingroup gets 36
polymorphisms, two thirds of them in the second half (a region of more
ingroup diversity for the sliding-window graph to find), two with three
bases and one where the outgroup has a base of its own. A 9-column
insertion in three sequences, a 3-column gap in the outgroup, a ragged
start, a run of Ns, scattered Ns and two ambiguity codes make columns that
`halvorn sites --outgroup outgroup` skips.
"""

COLUMNS = 2400
INGROUP = 12
BASES = "ACGT"


class Generator:
    """A 64-bit linear congruential generator; its high bits are the draws."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % n


def main():
    rng = Generator(20240517)
    ancestor = [BASES[rng.below(4)] for _ in range(COLUMNS)]
    ingroup = [list(ancestor) for _ in range(INGROUP)]
    outgroup = list(ancestor)

    used = set()

    def fresh_column(low, high):
        while True:
            column = low + rng.below(high - low)
            if column not in used:
                used.add(column)
                return column

    def other_base(base, also_not=""):
        while True:
            candidate = BASES[rng.below(4)]
            if candidate != base and candidate not in also_not:
                return candidate

    for _ in range(22):
        column = fresh_column(20, COLUMNS - 20)
        outgroup[column] = other_base(ancestor[column])

    for k in range(36):
        column = fresh_column(20, COLUMNS // 2) if k < 12 else fresh_column(COLUMNS // 2, COLUMNS - 20)
        derived = other_base(ancestor[column])
        carriers = 1 + rng.below(INGROUP // 2)
        for _ in range(carriers):
            ingroup[rng.below(INGROUP)][column] = derived
        ingroup[0][column] = ancestor[column]
        ingroup[1][column] = derived
        if k in (5, 30):  # a third base
            ingroup[2][column] = other_base(ancestor[column], derived)
        if k == 20:  # the outgroup differs from both ingroup bases
            outgroup[column] = other_base(ancestor[column], derived)

    for row in (3, 4, 5):  # an insertion in three ingroup sequences
        for column in range(800, 809):
            ingroup[row][column] = "-"
    for column in range(1500, 1503):
        outgroup[column] = "-"
    for column in range(4):
        ingroup[11][column] = "-"
    for column in range(2000, 2012):
        ingroup[6][column] = "N"
    for row, column in ((2, 333), (9, 1777), (10, 2222)):
        ingroup[row][column] = "N"
    ingroup[8][1111] = "R"
    ingroup[4][1901] = "Y"

    names = ["in%02d" % (i + 1) for i in range(INGROUP)] + ["outgroup"]
    for name, row in zip(names, ingroup + [outgroup]):
        text = "".join(row)
        print(">" + name)
        for start in range(0, COLUMNS, 60):
            print(text[start:start + 60])


if __name__ == "__main__":
    main()
