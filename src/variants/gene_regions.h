// Gene regions on a reference: where a gene lies, read from --region text, a
// BED file or a GFF3 file.
//
// Every GeneRegion holds 1-based inclusive coordinates, whatever the source
// (BED's 0-based half-open intervals are converted when read). Invariants:
// pieces is non-empty, sorted, non-overlapping and non-adjacent; start is the
// first piece's start and end the last piece's end; 1 <= start <= end. A gene
// read from one interval has one piece; --feature CDS joins the CDS pieces of
// one parent into one gene of several pieces. Positions are 64-bit: a
// chromosome may be longer than 2^31 bases. A gene's length fits a LongInt.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace halvorn {

// A position on a chromosome, 1-based.
using Position = std::int64_t;

struct GenePiece {
  Position start = 0;  // 1-based, inclusive
  Position end = 0;    // 1-based, inclusive
};

struct GeneRegion {
  std::string name;
  std::string chromosome;
  Position start = 0;  // 1-based, inclusive
  Position end = 0;    // 1-based, inclusive
  std::vector<GenePiece> pieces;

  // The positions the gene covers: the sum of its pieces' lengths. The gene
  // files and --region refuse a gene that spans more than a LongInt.
  Position Length() const;
};

enum class GeneFileFormat { kBed, kGff3 };

// "chr2:10001-12400", 1-based inclusive; the last ':' separates the
// chromosome, so names holding ':' are taken whole. Commas in the numbers are
// allowed (10,001). The gene is named `name`, or the text itself when empty.
GeneRegion ParseRegionText(const std::string& text, const std::string& name = "");

// GFF3 when the text opens with a "##gff-version 3" line or its first data
// line has nine tab-separated columns with whole numbers in the fourth and
// fifth but not in both the second and third (a BED9 line); BED otherwise.
GeneFileFormat DetectGeneFileFormat(const std::string& text);

// BED: CHROM START END [NAME ...], 0-based half-open; "track", "browser" and
// '#' lines and empty lines are skipped. A line without a name is named
// CHROM:START+1-END. `source` names the file in messages.
std::vector<GeneRegion> ParseBed(const std::string& text, const std::string& source);

// GFF3: features of type `feature` (compared exactly), 1-based inclusive.
// For "CDS" the pieces sharing a Parent make one gene, named after the
// parent's Name (or its ID when it has none or is not in the file); for
// any other type each feature is a gene named by its Name, else its ID.
// Reading stops at a "##FASTA" line. The genes keep the order of their first
// line in the file.
std::vector<GeneRegion> ParseGff3(const std::string& text, const std::string& feature, const std::string& source);

// Reads the file at `path` (plain text) and parses it as BED when its name
// ends in .bed, as GFF3 when it ends in .gff or .gff3 (in any case), else
// by its content.
std::vector<GeneRegion> ReadGeneFile(const std::string& path, const std::string& feature);

}  // namespace halvorn
