#!/usr/bin/env python3
"""Writes a large all-sites VCF for measuring how fast Halvorn reads variant calls.

    python3 bench/make_large_vcf.py 10000000 | bgzip -@2 > big.vcf.gz
    tabix -p vcf big.vcf.gz          # or: bcftools index big.vcf.gz

One chromosome, chr1, with one record per position from 1 to RECORDS; 10
diploid ingroup samples (in1 to in10) and one outgroup sample (out). Most
records are invariant (ALT '.'); one in 40 is a SNP, polymorphic in the
ingroup or a fixed difference; one in 500 is an indel; a few calls are
missing. Drawn from a fixed-seed generator, so the file is the same on every
run. Also writes genes.bed (one 2 kb gene every 10 kb) beside the output
when given a folder as second argument.
"""

import sys

SAMPLES = 10


def main():
    records = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    out = sys.stdout
    out.write("##fileformat=VCFv4.2\n")
    out.write(f"##contig=<ID=chr1,length={records}>\n")
    out.write('##FILTER=<ID=PASS,Description="All filters passed">\n')
    out.write('##FILTER=<ID=LowQual,Description="Low quality">\n')
    out.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    names = "\t".join(f"in{i}" for i in range(1, SAMPLES + 1))
    out.write(f"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t{names}\tout\n")

    hom_ref = "\t".join(["0/0"] * SAMPLES)
    invariant = "\tA\t.\t50\tPASS\t.\tGT\t" + hom_ref + "\t0/0\n"
    missing = "\tA\t.\t50\tPASS\t.\tGT\t./.\t" + "\t".join(["0/0"] * (SAMPLES - 1)) + "\t0/0\n"
    fixed = "\tC\tT\t80\tPASS\t.\tGT\t" + hom_ref + "\t1/1\n"
    poly = "\tG\tA\t90\tPASS\t.\tGT\t0/1\t" + "\t".join(["0/0"] * (SAMPLES - 1)) + "\t0/0\n"
    indel = "\tA\tAT\t60\tPASS\t.\tGT\t" + hom_ref + "\t0/1\n"
    state = 20261217
    chunk = []
    for pos in range(1, records + 1):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        draw = (state >> 33) % 1000
        if draw < 13:
            body = fixed
        elif draw < 25:
            body = poly
        elif draw < 27:
            body = indel
        elif draw < 30:
            body = missing
        else:
            body = invariant
        chunk.append("chr1\t" + str(pos) + "\t." + body)
        if len(chunk) == 100000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))

    if len(sys.argv) > 2:
        with open(sys.argv[2] + "/genes.bed", "w") as bed:
            for k, start in enumerate(range(0, records - 2000, 10000)):
                bed.write(f"chr1\t{start}\t{start + 2000}\tgene{k + 1}\n")


if __name__ == "__main__":
    main()
