#!/usr/bin/env python3
"""Writes the bundled variant-call example: examples/example.vcf.gz (with its
.tbi index), examples/example_genes.bed and examples/example_genes.gff3.

A made-up stretch of chromosome chr2, positions 1 to 12000, called in 6
diploid ingroup samples (ind1 to ind6, 12 sequences) and one outgroup sample
(out, a close species mapped to the same reference). Every position has a
record (an all-sites VCF), drawn from a fixed-seed generator as
make_example_alignment.py draws its alignment, so the files are the same on
every run:

    python3 examples/make_example_vcf.py examples

(bgzip and tabix, from the tabix package, compress and index the VCF.)

Three genes, described alike by the BED (0-based, END excluded) and the GFF3
(1-based, both included): adh at 1001-3400, sod at 5001-6800 and est at
8001-11000, whose GFF3 mRNA has three CDS pieces (8001-8600, 9001-9900,
10401-11000) for --feature CDS. Each gene gets fixed differences in the
outgroup and polymorphisms in the ingroup, adh's polymorphisms crowded into
its second half; a few records carry what the site rules drop: missing
calls, a heterozygous outgroup, an indel, and low-quality records marked
LowQual in FILTER.
"""

import os
import subprocess
import sys

LENGTH = 12000
SAMPLES = 6
BASES = "ACGT"
GENES = [("adh", 1001, 3400), ("sod", 5001, 6800), ("est", 8001, 11000)]
EST_CDS = [(8001, 8600), (9001, 9900), (10401, 11000)]


class Generator:
    """A 64-bit linear congruential generator; its high bits are the draws."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % n


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    rng = Generator(20261217)
    reference = [BASES[rng.below(4)] for _ in range(LENGTH + 1)]
    # Per position: (alt base, ingroup haplotypes carrying it, outgroup genotype) or a special record.
    special = {}

    def free(low, high):
        while True:
            position = low + rng.below(high - low + 1)
            if position not in special:
                return position

    def other(base):
        while True:
            candidate = BASES[rng.below(4)]
            if candidate != base:
                return candidate

    for name, start, end in GENES:
        for _ in range(14 if name != "est" else 18):
            special[free(start, end)] = ("F",)
        for k in range(24 if name != "est" else 20):
            low = (start + end) // 2 if name == "adh" and k % 3 != 0 else start
            special[free(low, end)] = ("P", 1 + rng.below(2 * SAMPLES - 1))
        special[free(start, end)] = ("missing",)
        special[free(start, end)] = ("missing",)
        special[free(start, end)] = ("het-outgroup",)
        special[free(start, end)] = ("indel",)
        special[free(start, end)] = ("lowqual",)
    for _ in range(30):
        special[free(1, LENGTH)] = ("P", 1 + rng.below(2 * SAMPLES - 1))

    lines = [
        "##fileformat=VCFv4.2",
        f"##contig=<ID=chr2,length={LENGTH}>",
        '##FILTER=<ID=PASS,Description="All filters passed">',
        '##FILTER=<ID=LowQual,Description="Low quality">',
        '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t"
        + "\t".join(f"ind{i}" for i in range(1, SAMPLES + 1))
        + "\tout",
    ]
    hom = ["0/0"] * SAMPLES
    for position in range(1, LENGTH + 1):
        ref = reference[position]
        kind = special.get(position, ("invariant",))
        alt, qual, flt, genotypes, outgroup = ".", "60", "PASS", hom, "0/0"
        if kind[0] == "F":
            alt, qual, genotypes, outgroup = other(ref), "80", hom, "1/1"
        elif kind[0] == "P":
            alt, qual = other(ref), "70"
            carriers = set()
            while len(carriers) < kind[1]:
                carriers.add(rng.below(2 * SAMPLES))
            genotypes = [f"{int(2 * i in carriers)}/{int(2 * i + 1 in carriers)}" for i in range(SAMPLES)]
        elif kind[0] == "missing":
            genotypes = list(hom)
            genotypes[rng.below(SAMPLES)] = "./."
        elif kind[0] == "het-outgroup":
            alt, qual, outgroup = other(ref), "50", "0/1"
        elif kind[0] == "lowqual":
            alt, qual, flt = other(ref), "12", "LowQual"
            genotypes = ["0/1"] + hom[1:]
        elif kind[0] == "indel":
            # The indel record, then the position's own call.
            lines.append(f"chr2\t{position}\t.\t{ref}\t{ref}T\t45\tPASS\t.\tGT\t" + "\t".join(["0/1"] + hom[1:]) + "\t0/0")
        lines.append(f"chr2\t{position}\t.\t{ref}\t{alt}\t{qual}\t{flt}\t.\tGT\t" + "\t".join(genotypes) + f"\t{outgroup}")

    vcf = os.path.join(folder, "example.vcf.gz")
    with open(vcf, "wb") as out:
        subprocess.run(["bgzip", "-c"], input=("\n".join(lines) + "\n").encode(), stdout=out, check=True)
    subprocess.run(["tabix", "-f", "-p", "vcf", vcf], check=True)

    with open(os.path.join(folder, "example_genes.bed"), "w") as bed:
        bed.write("# The example genes of example.vcf.gz: CHROM, START (0-based), END (excluded), NAME\n")
        for name, start, end in GENES:
            bed.write(f"chr2\t{start - 1}\t{end}\t{name}\n")
    with open(os.path.join(folder, "example_genes.gff3"), "w") as gff:
        gff.write("##gff-version 3\n##sequence-region chr2 1 %d\n" % LENGTH)
        for name, start, end in GENES:
            gff.write(f"chr2\texample\tgene\t{start}\t{end}\t.\t+\t.\tID=gene-{name};Name={name}\n")
            if name == "est":
                gff.write(f"chr2\texample\tmRNA\t{start}\t{end}\t.\t+\t.\tID=est-RA;Parent=gene-est;Name=est-RA\n")
                for low, high in EST_CDS:
                    gff.write(f"chr2\texample\tCDS\t{low}\t{high}\t.\t+\t0\tParent=est-RA\n")


if __name__ == "__main__":
    main()
