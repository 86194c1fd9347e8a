// The list of genes a scan reads, before any file is opened: the alignment
// files a folder holds, the lines of an alignment list, the names' checks,
// and which genes a shard of the scan takes.
//
// The input order is the order of the paths given, a folder's files sorted
// by name in its place; gene i (from 0) in that order is taken by shard K of
// N when i mod N == K - 1, so shards never depend on anything but the list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/gene_source.h"
#include "variants/gene_regions.h"

namespace halvorn {

// True for the names a folder's alignments have: *.fa, *.fasta, *.fas, each
// optionally followed by .gz (in any case).
bool IsAlignmentFileName(std::string_view fileName);

// The entries of an alignment list: one path a line, optionally a tab and
// the gene's name, optionally then the gene's chromosome, start and end
// (tab-separated, 1-based, both included: 1 <= start <= end); blank lines
// and lines starting with '#' are skipped, a CR before the line end is
// dropped. `defaultName` names a gene given without a name. Returns the
// entries, or a message naming the first bad line (1-based) in `problem`.
std::vector<GeneEntry> ParseAlignmentList(std::string_view text, std::string (*defaultName)(const std::string&),
                                          std::string& problem);

// Gives each gene without a place the place of the gene of `regions` with
// its name (1-based, both included, the gene file's whole span for a gene
// of several pieces); genes no region names keep none. Returns how many
// genes it placed, or a message in `problem` when a gene file gives one name
// two places, or gives a gene of the list another place than the list.
std::size_t PlaceGenesByName(std::vector<GeneEntry>& genes, const std::vector<GeneRegion>& regions,
                             std::string& problem);

// The first gene name given twice, or a name that cannot be a gene name
// (empty, with a control character such as a tab, line end or NUL, or
// either it or its source not UTF-8): a message, or none when all are good.
std::optional<std::string> GeneNameProblem(const std::vector<GeneEntry>& genes);

}  // namespace halvorn
