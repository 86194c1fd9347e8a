#!/usr/bin/env python3
"""Writes examples/outgroup_sample.fa, the bundled alignment whose outgroup
species is sampled five times.

A made-up gene: 12 ingroup sequences (in01 to in12) and 5 of the outgroup
species (out1 to out5), 1800 columns, drawn from a fixed-seed generator so
the file is the same on every run:

    python3 examples/make_outgroup_sample_example.py > examples/outgroup_sample.fa

An ancestral sequence is copied to every sequence. The outgroup species then
gets 24 differences carried by all five of its sequences (fixed between the
species) and 8 carried by only some of them (polymorphic within the
outgroup species: with one outgroup sequence some of these look like fixed
differences, with the whole sample none does); the ingroup gets 30
polymorphisms. `halvorn run --alignment outgroup_sample.fa --outgroup-match
out --outgroup-all` leaves the 8 out.
"""

COLUMNS = 1800
INGROUP = 12
OUTGROUP = 5
BASES = "ACGT"


class Generator:
    """A 64-bit linear congruential generator; its high bits are the draws."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % n


def main():
    rng = Generator(20261218)
    ancestor = [BASES[rng.below(4)] for _ in range(COLUMNS)]
    ingroup = [list(ancestor) for _ in range(INGROUP)]
    outgroup = [list(ancestor) for _ in range(OUTGROUP)]
    used = set()

    def fresh_column():
        while True:
            column = 10 + rng.below(COLUMNS - 20)
            if column not in used:
                used.add(column)
                return column

    def other_base(base):
        while True:
            candidate = BASES[rng.below(4)]
            if candidate != base:
                return candidate

    for _ in range(24):  # fixed between the species
        column = fresh_column()
        derived = other_base(ancestor[column])
        for row in outgroup:
            row[column] = derived
    for k in range(8):  # polymorphic within the outgroup species
        column = fresh_column()
        derived = other_base(ancestor[column])
        outgroup[k % 2][column] = derived  # out1 carries half of them
        outgroup[2 + rng.below(OUTGROUP - 2)][column] = derived
    for _ in range(30):
        column = fresh_column()
        derived = other_base(ancestor[column])
        ingroup[0][column] = derived
        for _ in range(rng.below(INGROUP // 2)):
            ingroup[1 + rng.below(INGROUP - 1)][column] = derived

    names = ["in%02d" % (i + 1) for i in range(INGROUP)] + ["out%d" % (i + 1) for i in range(OUTGROUP)]
    for name, row in zip(names, ingroup + outgroup):
        text = "".join(row)
        print(">" + name)
        for start in range(0, COLUMNS, 60):
            print(text[start:start + 60])


if __name__ == "__main__":
    main()
