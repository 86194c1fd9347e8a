// The rules by which `halvorn sites --vcf` turns variant calls into variable
// sites, as one text for --help and the documentation. vcf_gene_sites.h and
// gene_regions.h implement them.
#pragma once

#include <string_view>

namespace halvorn {

// Adjacent literals join into one string with static storage, so the view stays valid for the
// whole run; each line carries its own \n, and without it two lines would run together. The order
// of the drop reasons is part of the rule and matches the fields of VcfDroppedPositions: a masked
// position whose ingroup genotype is also missing counts once, as masked. A change to either order
// must be made in both. The closing example fits a gene in one piece with START 10001, since 10012
// - 10001 + 1 = 12; across joined CDS pieces that subtraction fails, because the bases between
// pieces are not counted.
inline constexpr std::string_view kVcfRulesText =
    "From variant calls (--vcf FILE): a VCF, bgzipped VCF or BCF. With an index\n"
    "beside it (.tbi or .csi) each gene is one indexed query; without, the file\n"
    "is read once from start to end and must be sorted by position.\n"
    "\n"
    "--outgroup SAMPLE names the outgroup sample; the ingroup is every other\n"
    "sample, or those of --ingroup-samples (a file of names, one a line, or\n"
    "names separated by commas). The ploidy comes from GT: a diploid sample is\n"
    "two sequences, so n is the number of ingroup haplotypes (phasing is not\n"
    "needed).\n"
    "\n"
    "The gene: --region CHROM:START-END (1-based, both included), or --genes\n"
    "FILE --gene NAME with FILE a BED (0-based, END excluded; 4th column the\n"
    "name) or a GFF3 (1-based, both included; features of type --feature, gene\n"
    "by default, named by Name, else ID; --feature CDS joins the CDS pieces of\n"
    "one Parent), told apart by the name (.bed, .gff, .gff3), else by content.\n"
    "Chromosome names must match the VCF's exactly. Every position shown is\n"
    "1-based and inclusive.\n"
    "\n"
    "Only SNP records count: REF one base (A, C, G or T) and every ALT one base,\n"
    "'.', '*', <*> or <NON_REF>. Indels and other records are ignored and\n"
    "counted. At each position the first SNP record decides. A position is\n"
    "dropped, and counted under the first rule it fails, when it is in the\n"
    "--mask BED, has no SNP record (all-sites VCF), its FILTER is neither PASS\n"
    "nor '.' (--pass-only), its QUAL is below --min-qual or missing, an ingroup\n"
    "genotype is not called, the outgroup's genotype is not called, the\n"
    "outgroup's genotype is heterozygous, or a genotype calls a symbolic allele\n"
    "or n differs from the gene's first complete position. Every other\n"
    "position is complete:\n"
    "  - a polymorphism (P) when the ingroup's genotypes hold two or more bases;\n"
    "  - a fixed difference (F) when they hold one base and the outgroup another;\n"
    "  - invariant otherwise, and not written.\n"
    "The gene's length (--length) is its number of complete positions, so the\n"
    "VCF should list every position (an all-sites VCF). With --variants-only\n"
    "every position the VCF does not list counts as complete and invariant,\n"
    "which assumes every such position was called.\n"
    "\n"
    "A site's position in the sites file is counted from the gene's first base\n"
    "(1 = START; with CDS pieces, along the joined pieces); its reference\n"
    "position follows the class letter, e.g. '12 P chr2:10012'.\n";

}  // namespace halvorn
