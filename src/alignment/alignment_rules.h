// The rules by which `halvorn sites` and `halvorn run --alignment` turn an
// aligned FASTA file into variable sites, as one text for --help and the
// documentation. site_classification.h and fasta_alignment.h implement them.
#pragma once

#include <string_view>

namespace halvorn {

// Joins adjacent string literals into one constant at compile time, so each line must carry its
// own "\n" or it runs into the next. The view points at static storage and stays valid for the
// whole run. The limits 500 and 2000 are typed in as words, so changing a limit in code leaves
// this text stale until it is edited too. The order of the skip causes matters: a column with both
// 'N' and '-' counts once, as a gap. With ingroup bases A, A, T and outgroup G a column is P, also
// counted as divergent; with A, A, A and G it is F.
inline constexpr std::string_view kAlignmentRulesText =
    "The alignment is a FASTA file, plain or compressed with gzip or bgzip. Each\n"
    "sequence starts with a line '>NAME ...' (its name is the first word after\n"
    "'>'; the rest of the line is ignored) and may be wrapped over any number of\n"
    "lines; blanks and CR in sequence lines are dropped. All sequences must have\n"
    "the same length and distinct names.\n"
    "\n"
    "--outgroup NAME names the outgroup; the ingroup is every other sequence, or\n"
    "the comma-separated names given with --ingroup (2 to 500 sequences).\n"
    "--region START-END uses only alignment columns START to END (counted from 1,\n"
    "both included); sites keep their positions in the whole alignment.\n"
    "\n"
    "A site's position is its alignment column, counted from 1. A column is\n"
    "complete when every ingroup and outgroup sequence has A, C, G or T there\n"
    "(upper or lower case). Other columns are skipped and counted under the first\n"
    "of these causes that any of those sequences shows there: a gap ('-' or '.'),\n"
    "missing data ('N' or '?'), any other character (an ambiguity code such as R,\n"
    "Y or W, or anything else). A complete column is\n"
    "  - a polymorphism (P) when the ingroup has two or more different bases\n"
    "    there, whatever the outgroup has;\n"
    "  - a fixed difference (F) when the whole ingroup has one base and the\n"
    "    outgroup another;\n"
    "  - invariant otherwise, and not written.\n"
    "The summary also counts the polymorphisms with three or four ingroup bases,\n"
    "and those where the outgroup's base is none of the ingroup's bases (still\n"
    "polymorphisms). The analysis needs at least one polymorphism, one fixed\n"
    "difference and at most 2000 variable sites; use --region to take fewer.\n"
    "\n"
    "The sites file holds the gene name (--name, by default the alignment's file\n"
    "name without its extensions), the number of variable sites, then one line\n"
    "'POSITION P' or 'POSITION F' per site in column order. Give `halvorn run`\n"
    "the ingroup size as --sequences and the number of complete columns as\n"
    "--length.\n";

}  // namespace halvorn
