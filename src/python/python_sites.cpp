/*
 * Builds the Sites of one gene from arrays, from an alignment file or from haplotype calls, and
 * writes them as the text that the run reads. Positions and kinds are parallel: entry i of both
 * describes one site. MakeSites checks arrays given directly, while the other two ways let a
 * reader classify the sites and copy its answer through SitesOf. Input that a reader refuses is
 * rethrown as UsageError with the same message.
 */
#include "python/python_sites.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "alignment/alignment_sites.h"
#include "alignment/fasta_alignment.h"
#include "common/errors.h"
#include "python/temp_folder.h"
#include "variants/gene_regions.h"
#include "variants/vcf_gene_sites.h"

namespace halvorn::python {
namespace {

// Splits the classified sites into the parallel positions and kinds. The length is the number of
// complete columns, not the span of the gene, and the cast keeps only the counts part of the
// classification. `source` stays empty for the caller to set.
Sites SitesOf(std::string name, const SiteClassification& c) {
  Sites sites;
  sites.name = std::move(name);
  for (const ClassifiedSite& site : c.sites) {
    sites.positions.push_back(site.position);
    sites.kinds.push_back(site.siteClass);
  }
  sites.sequences = static_cast<LongInt>(c.ingroupNames.size());
  sites.length = c.completeColumns;
  sites.counting = static_cast<const AlignmentCounts&>(c);
  return sites;
}

std::string ListNames(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The selection by names that the matches of a scan make.
AlignmentSelection SelectByMatch(const std::string& path, const std::string& outgroup, const std::string& outgroupMatch,
                                 const std::string& ingroupMatch) {
  const std::vector<std::string> names = ReadFastaAlignment(path).names;
  AlignmentSelection selection;
  selection.outgroup = outgroup;
  if (outgroup.empty()) {
    // The first name in file order that contains the text wins: with sim1 and sim2 in the file,
    // "sim" picks sim1. The comparison is case-sensitive.
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& candidate) {
      return candidate.find(outgroupMatch) != std::string::npos;
    });
    if (found == names.end()) {
      throw UsageError("no sequence name in " + path + " contains " + outgroupMatch + "; the file holds " +
                       ListNames(names));
    }
    selection.outgroup = *found;
  }
  // Without a match text the ingroup stays empty, and the choice is left to MakeAlignmentSites.
  if (!ingroupMatch.empty()) {
    for (const std::string& candidate : names) {
      // The outgroup is kept out even when its own name matches. With mel1, mel2 and sim1,
      // outgroup sim1 and match "1", the ingroup is mel1; match "mel" gives "mel1,mel2".
      if (candidate != selection.outgroup && candidate.find(ingroupMatch) != std::string::npos) {
        selection.ingroup += (selection.ingroup.empty() ? "" : ",") + candidate;
      }
    }
    if (selection.ingroup.empty()) {
      throw UsageError("no sequence name in " + path + " but the outgroup's contains " + ingroupMatch);
    }
  }
  return selection;
}

}  // namespace

// Counts capital letters, which is why MakeSites raises lower-case classes first.
LongInt Sites::Polymorphisms() const { return static_cast<LongInt>(std::count(kinds.begin(), kinds.end(), 'P')); }

LongInt Sites::FixedDifferences() const { return static_cast<LongInt>(std::count(kinds.begin(), kinds.end(), 'F')); }

// Writes the name, the number of sites, then one line per site. Gene g with positions 12 and 40
// and kinds "PF" gives the lines "g", "2", "12 P" and "40 F". Sequences and length are not in the
// text; the run passes them as options.
std::string Sites::Text() const {
  std::string text = name + "\n" + std::to_string(positions.size()) + "\n";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    text += std::to_string(positions[i]) + " " + kinds[i] + "\n";
  }
  return text;
}

Sites MakeSites(std::string name, std::vector<LongInt> positions, std::string kinds, LongInt sequences,
                LongInt length) {
  // Text() indexes kinds by the positions' count, so the two must be equally long.
  if (positions.size() != kinds.size()) {
    throw UsageError("positions has " + std::to_string(positions.size()) + " sites and kinds " +
                     std::to_string(kinds.size()) + "; give one class per position");
  }
  for (char& kind : kinds) {
    if (kind == 'p' || kind == 'f') kind = static_cast<char>(kind - 'a' + 'A');
    if (kind != 'P' && kind != 'F') {
      throw UsageError(std::string("kinds holds '") + kind +
                       "'; it takes 'P' (a polymorphism) or 'F' (a fixed difference)");
    }
  }
  // The name is the first line of Text(), so a break in it would push the site count off the
  // second line.
  if (name.find_first_of("\r\n") != std::string::npos) {
    throw UsageError("the gene name holds a line break; it is a single line");
  }
  Sites sites;
  sites.name = std::move(name);
  sites.positions = std::move(positions);
  sites.kinds = std::move(kinds);
  sites.sequences = sequences;
  sites.length = length;
  return sites;
}

Sites SitesFromAlignment(const std::string& path, const std::string& outgroup, const std::string& outgroupMatch,
                         const std::string& ingroupMatch, const std::string& region, const std::string& name,
                         const StopSource* stop) {
  // The two sides are equal when both are given or both are missing, so this refuses either case.
  if (outgroup.empty() == outgroupMatch.empty()) {
    throw UsageError("give the outgroup by outgroup (its name) or outgroup_match (part of its name), one of them");
  }
  AlignmentSource source;
  source.path = path;
  source.geneName = name;
  source.stop = stop;
  try {
    source.selection = SelectByMatch(path, outgroup, outgroupMatch, ingroupMatch);
    source.selection.region = region;
    AlignmentSites made = MakeAlignmentSites(source);
    Sites sites = SitesOf(made.geneName, made.classification);
    // A set source makes the run's record name this file and take its digest.
    sites.source = path;
    return sites;
  } catch (const RefusedInput& refusal) {
    throw UsageError(refusal.what());
  }
}

// Writes the calls to a temporary VCF and reads it back, so the VCF reader does the classifying.
// Both allele arrays are flat, one variant after another: with 2 haplotypes, variant 1 of
// haplotype 0 (both from 0) is at 1 * 2 + 0 = 2.
Sites SitesFromHaplotypes(const HaplotypeCalls& calls, const std::string& name) {
  const std::size_t variants = calls.positions.size();
  // The column counts are checked first because the row counts in the messages below divide by
  // them.
  if (calls.haplotypes < 1) throw UsageError("haplotypes has no column; give one column per ingroup haplotype");
  if (calls.outgroupCopies < 1) throw UsageError("outgroup has no column; give one allele per variant");
  if (calls.ingroup.size() != variants * calls.haplotypes) {
    throw UsageError("haplotypes has " + std::to_string(calls.ingroup.size() / calls.haplotypes) +
                     " rows and positions " + std::to_string(variants) + "; give one row per variant");
  }
  if (calls.outgroup.size() != variants * calls.outgroupCopies) {
    throw UsageError("outgroup has " + std::to_string(calls.outgroup.size() / calls.outgroupCopies) +
                     " rows and positions " + std::to_string(variants) + "; give one row per variant");
  }
  if (calls.length < 1) throw UsageError("length got " + std::to_string(calls.length) + "; it takes 1 or more");
  const auto checkAllele = [](std::int64_t allele, const char* array) {
    if (allele < -1 || allele > 3) {
      throw UsageError(std::string(array) + " holds " + std::to_string(allele) +
                       "; alleles are 0 to 3 (four bases), -1 for a missing call");
    }
  };
  for (std::size_t v = 0; v < variants; ++v) {
    const LongInt position = calls.positions[v];
    if (position < 1 || position > calls.length) {
      throw UsageError("positions holds " + std::to_string(position) + "; positions take 1 to the length (" +
                       std::to_string(calls.length) + ")");
    }
    // Strictly ascending also rules out duplicates: 5 then 5 is refused like 5 then 4.
    if (v > 0 && position <= calls.positions[v - 1]) {
      throw UsageError("positions are not strictly ascending (" + std::to_string(calls.positions[v - 1]) + " then " +
                       std::to_string(position) + "); give one row per position, in order");
    }
  }

  // The calls as a VCF, each allele number a base.
  std::string text = "##fileformat=VCFv4.2\n##contig=<ID=gene,length=" + std::to_string(calls.length) +
                     ">\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n#"
                     "CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (std::size_t h = 1; h <= calls.haplotypes; ++h) text += "\th" + std::to_string(h);
  text += "\toutgroup\n";
  const auto allele = [&](std::int64_t value) { return value < 0 ? std::string(".") : std::to_string(value); };
  for (std::size_t v = 0; v < variants; ++v) {
    // Each row lists the same bases, so allele 0 is A, 1 is C, 2 is G and 3 is T.
    text += "gene\t" + std::to_string(calls.positions[v]) + "\t.\tA\tC,G,T\t.\t.\t.\tGT";
    for (std::size_t h = 0; h < calls.haplotypes; ++h) {
      const std::int64_t value = calls.ingroup[v * calls.haplotypes + h];
      checkAllele(value, "haplotypes");
      // Each ingroup haplotype is a sample of its own with a single allele, and a missing call
      // becomes a dot.
      text += "\t" + allele(value);
    }
    for (std::size_t c = 0; c < calls.outgroupCopies; ++c) {
      const std::int64_t value = calls.outgroup[v * calls.outgroupCopies + c];
      checkAllele(value, "outgroup");
      // The outgroup is one sample whose copies are joined by slashes: alleles 0 and -1 give
      // "0/.".
      text += (c == 0 ? "\t" : "/") + allele(value);
    }
    text += "\n";
  }

  const TempFolder folder;
  const std::string path = folder.Path("calls.vcf");
  {
    // The inner block closes the file before the reader opens it. The explicit flush brings out
    // write errors, such as a full disk, that buffering would hide until then, and binary mode
    // keeps the line ends as written.
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file.flush()) throw FailureStop("cannot write the temporary file " + path);
  }
  GeneRegion gene;
  gene.name = name;
  gene.chromosome = "gene";
  gene.start = 1;
  gene.end = calls.length;
  // One piece spans the whole length, so every position accepted above lies inside the gene.
  gene.pieces = {GenePiece{1, calls.length}};
  VcfSiteRules rules;
  rules.variantsOnly = true;
  std::optional<VcfGeneSites> read;
  std::ostringstream caveat;  // the --variants-only caveat, which the caller asked for
  try {
    ForEachVcfGene(
        path, VcfSampleChoice{"outgroup", ""}, rules, {gene},
        [&read](VcfGeneSites&& sites) { read = std::move(sites); }, &caveat);
  } catch (const RefusedInput& refusal) {
    throw UsageError(refusal.what());
  }
  // `read` is filled by the callback, so it is still empty if the reader delivered no gene.
  if (!read) throw FailureStop("the calls of gene " + name + " were not read back");
  // `source` stays empty, since the temporary VCF is no file of the caller's; the run then takes
  // the digest of the sites text.
  Sites sites = SitesOf(name, read->classification);
  // When the classification names no ingroup sequence, the number of haplotype columns stands as
  // the sample size.
  if (sites.sequences == 0) sites.sequences = static_cast<LongInt>(calls.haplotypes);
  return sites;
}

}  // namespace halvorn::python
