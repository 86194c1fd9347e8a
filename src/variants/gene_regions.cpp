/*
 * Turns region text, BED text or GFF3 text into GeneRegion values in one coordinate system, and
 * refuses malformed input with a VariantsError naming the offending text, line or file. For files,
 * ReadGeneFile loads the whole text, settles the format and hands the text to ParseBed or
 * ParseGff3. Both run a callback over numbered lines through ForEachLine, where returning false
 * ends the reading, and cut columns with SplitTabs. CDS genes need a second pass after the last
 * line, because their names and the order of their pieces depend on lines that may come in any
 * order. No state is kept between calls.
 */
#include "variants/gene_regions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "common/numeric_types.h"
#include "common/regular_file.h"
#include "variants/variants_error.h"

namespace halvorn {
namespace {

// The fields are views into the line's own storage, so they must not outlive it. Empty columns are
// kept: "a", two tabs and "b" give three fields, and an empty line gives one empty field, so the
// result has at least one entry.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The text's lines without their LF or CR LF, with their 1-based numbers.
template <typename Visit>
void ForEachLine(const std::string& text, Visit visit) {
  std::size_t start = 0;
  LongInt number = 0;
  // Text ending in a line feed yields no extra empty line, as start then equals the size; empty
  // lines in the middle are visited and counted, which keeps the numbers in messages true to the
  // file.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line, ++number)) return;
    start = end + 1;
  }
}

// Accepts digits alone. The test of the first character refuses a minus sign, which from_chars
// would take for a signed type; comparing the end pointer refuses trailing text such as "12x", and
// the error code refuses a number too large for Whole.
template <typename Whole>
bool ParseWhole(std::string_view text, Whole& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Where(const std::string& source, LongInt line) { return source + " line " + std::to_string(line); }

// GFF3 escapes reserved characters as %XX.
std::string Unescape(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    // Both characters after the percent sign must be hexadecimal digits, shown by the parse ending
    // exactly two further on: "%3B" becomes a semicolon, while "%3" at the end of the text or
    // "%zz" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
      result += static_cast<char>(value);
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Returns the unescaped value of the first pair whose key matches exactly, case included. A
// missing key and an empty value both give an empty string, so callers cannot tell them apart.
std::string Attribute(std::string_view attributes, std::string_view key) {
  std::size_t start = 0;
  while (start <= attributes.size()) {
    std::size_t end = attributes.find(';', start);
    if (end == std::string_view::npos) end = attributes.size();
    std::string_view pair = attributes.substr(start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    // Unescaping comes after the split at semicolons, so an escaped semicolon stays part of the
    // value instead of ending it.
    if (equals != std::string_view::npos && pair.substr(0, equals) == key) return Unescape(pair.substr(equals + 1));
    start = end + 1;
  }
  return {};
}

// Builds a gene whose bounds equal its single piece. The coordinates are not checked here: callers
// pass 1-based inclusive ones with 1 <= start <= end.
GeneRegion OnePiece(std::string name, std::string chromosome, Position start, Position end) {
  GeneRegion gene;
  gene.name = std::move(name);
  gene.chromosome = std::move(chromosome);
  gene.start = start;
  gene.end = end;
  gene.pieces.push_back({start, end});
  return gene;
}

bool IsGffDataLine(std::string_view line) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  // Scratch for the parses below, which matter by their success alone; the number left in it is
  // not used.
  Position value = 0;
  // A BED9 line has nine columns too, and may have numbers in the fourth
  // and fifth (a numeric name, a score); its second and third are numbers.
  return fields.size() == 9 && ParseWhole(fields[3], value) && ParseWhole(fields[4], value) &&
         !(ParseWhole(fields[1], value) && ParseWhole(fields[2], value));
}

// Compares without regard to case by lowering the characters of text, so suffix itself must be
// given in lower case. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
bool EndsWith(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

Position GeneRegion::Length() const {
  Position length = 0;
  // Both ends count, hence the 1: pieces 10-20 and 31-40 give 11 + 10 = 21, leaving out the gap.
  // The sum is the number of covered positions because pieces do not overlap.
  for (const GenePiece& piece : pieces) length += piece.end - piece.start + 1;
  return length;
}

GeneRegion ParseRegionText(const std::string& text, const std::string& name) {
  const std::string shown = "--region " + text;
  const std::size_t colon = text.rfind(':');
  // The search for the dash starts at the colon, so a dash inside the chromosome name does no
  // harm: "chr-A:5-9" gives chromosome "chr-A", start 5 and end 9.
  const std::size_t dash = colon == std::string::npos ? std::string::npos : text.find('-', colon);
  std::string startText = dash == std::string::npos ? std::string() : text.substr(colon + 1, dash - colon - 1);
  std::string endText = dash == std::string::npos ? std::string() : text.substr(dash + 1);
  std::erase(startText, ',');
  std::erase(endText, ',');
  Position start = 0;
  Position end = 0;
  // A missing colon also leaves dash at npos, so both faults end here, as does an empty chromosome
  // name (colon at 0). A second dash stays in endText and fails to parse.
  if (colon == 0 || dash == std::string::npos || !ParseWhole(startText, start) || !ParseWhole(endText, end)) {
    throw VariantsError(shown +
                        " is not CHROM:START-END; give the chromosome as the VCF names it and the first and last "
                        "positions, 1-based and inclusive, e.g. --region chr2:10001-12400");
  }
  if (start < 1) throw VariantsError(shown + " starts at position 0; positions are counted from 1");
  if (end < start) throw VariantsError(shown + " ends before it starts; give START <= END");
  // The length is end - start + 1, so refusing a difference equal to the maximum keeps the length
  // itself within a LongInt. The two checks before make the difference non-negative and free of
  // overflow.
  if (end - start >= std::numeric_limits<LongInt>::max()) {
    throw VariantsError(shown + " spans more than " + std::to_string(std::numeric_limits<LongInt>::max()) +
                        " positions; give a shorter region");
  }
  return OnePiece(name.empty() ? text : name, text.substr(0, colon), start, end);
}

GeneFileFormat DetectGeneFileFormat(const std::string& text) {
  GeneFileFormat format = GeneFileFormat::kBed;
  ForEachLine(text, [&format](std::string_view line, LongInt) {
    // Must come before the test for '#', which would skip this line as a comment.
    if (line.starts_with("##gff-version")) {
      format = GeneFileFormat::kGff3;
      return false;
    }
    if (line.empty() || line.front() == '#' || line.starts_with("track") || line.starts_with("browser")) return true;
    // The first data line decides, whichever way it falls, and the return after it stops the scan.
    // Text without a data line stays BED.
    if (IsGffDataLine(line)) format = GeneFileFormat::kGff3;
    return false;
  });
  return format;
}

std::vector<GeneRegion> ParseBed(const std::string& text, const std::string& source) {
  std::vector<GeneRegion> genes;
  ForEachLine(text, [&](std::string_view line, LongInt number) {
    if (line.empty() || line.front() == '#' || line.starts_with("track") || line.starts_with("browser")) return true;
    // Tab-separated, or separated by blanks when the line holds no tab.
    std::vector<std::string> fields;
    for (const std::string_view field : SplitTabs(line)) fields.emplace_back(field);
    // A single field means the line had no tab. Splitting at blanks drops empty columns, whereas
    // in a tabbed line an empty name column is kept and replaced by the coordinates below.
    if (fields.size() == 1) {
      std::istringstream words(fields[0]);
      fields.clear();
      for (std::string word; words >> word;) fields.push_back(word);
    }
    Position start = 0;
    Position end = 0;
    if (fields.size() < 3 || fields[0].empty() || !ParseWhole(fields[1], start) || !ParseWhole(fields[2], end)) {
      throw VariantsError(Where(source, number) + " (\"" + std::string(line.substr(0, 80)) +
                          "\") is not a BED line; expected CHROM, START and END (0-based, END excluded) and a name, "
                          "separated by tabs");
    }
    if (end <= start) {
      throw VariantsError(Where(source, number) + ": END " + std::to_string(end) + " is not beyond START " +
                          std::to_string(start) + "; BED intervals are 0-based with END excluded, so END > START");
    }
    std::string chromosome = fields[0];
    std::string name = fields.size() >= 4 && !fields[3].empty()
                           ? fields[3]
                           : chromosome + ":" + std::to_string(start + 1) + "-" + std::to_string(end);
    // Adding 1 to START alone converts the interval: START 99 and END 200 become 100 to 200, with
    // the length still 101, since the excluded 0-based END equals the included 1-based one.
    genes.push_back(OnePiece(std::move(name), std::move(chromosome), start + 1, end));
    return true;
  });
  return genes;
}

std::vector<GeneRegion> ParseGff3(const std::string& text, const std::string& feature, const std::string& source) {
  std::vector<GeneRegion> genes;
  // Holds indices into genes rather than pointers, because growing the vector moves its elements.
  std::unordered_map<std::string, std::size_t> geneOfParent;
  std::unordered_map<std::string, std::string> nameOfId;
  std::unordered_map<std::string, std::string> parentOfId;  // the first Parent of each feature with an ID
  const bool joinByParent = feature == "CDS";
  ForEachLine(text, [&](std::string_view line, LongInt number) {
    if (line.starts_with("##FASTA")) return false;
    if (line.empty() || line.front() == '#') return true;
    const std::vector<std::string_view> fields = SplitTabs(line);
    Position start = 0;
    Position end = 0;
    if (fields.size() != 9 || !ParseWhole(fields[3], start) || !ParseWhole(fields[4], end)) {
      throw VariantsError(Where(source, number) + " (\"" + std::string(line.substr(0, 80)) +
                          "\") is not a GFF3 line; expected nine tab-separated columns with START and END "
                          "(1-based, inclusive) in the fourth and fifth");
    }
    const std::string id = Attribute(fields[8], "ID");
    const std::string name = Attribute(fields[8], "Name");
    // Recorded for features of every type, since a CDS gene takes its name from its parent or
    // grandparent. With a repeated ID, emplace keeps the first entry.
    if (!id.empty() && !name.empty()) nameOfId.emplace(id, name);
    if (!id.empty() && fields[2] != feature) {
      const std::string parentOfFeature = Attribute(fields[8], "Parent");
      if (!parentOfFeature.empty()) parentOfId.emplace(id, parentOfFeature.substr(0, parentOfFeature.find(',')));
    }
    if (fields[2] != feature) return true;
    // Checked after the type filter, so odd coordinates on features of other types do not stop the
    // reading.
    if (start < 1 || end < start) {
      throw VariantsError(Where(source, number) + ": START " + std::to_string(start) + " and END " +
                          std::to_string(end) + " are not 1 <= START <= END");
    }
    const std::string chromosome(fields[0]);
    if (!joinByParent) {
      const std::string& label = name.empty() ? id : name;
      if (label.empty()) {
        throw VariantsError(Where(source, number) + ": this " + feature +
                            " has neither a Name nor an ID attribute; the gene needs a name");
      }
      genes.push_back(OnePiece(label, chromosome, start, end));
      return true;
    }
    std::string parent = Attribute(fields[8], "Parent");
    // Of several parents listed with commas, the first one takes the piece.
    parent = parent.substr(0, parent.find(','));
    if (parent.empty()) {
      throw VariantsError(Where(source, number) +
                          ": this CDS has no Parent attribute; --feature CDS joins the CDS "
                          "pieces of one transcript by their Parent");
    }
    // genes.size() is the index the gene will have once pushed below. If the parent is already
    // known, emplace changes nothing and found leads to its existing gene.
    const auto [found, added] = geneOfParent.emplace(parent, genes.size());
    if (added) {
      genes.push_back(OnePiece(parent, chromosome, start, end));
      return true;
    }
    GeneRegion& gene = genes[found->second];
    if (gene.chromosome != chromosome) {
      throw VariantsError(Where(source, number) + ": a CDS of " + parent + " lies on " + chromosome + ", another on " +
                          gene.chromosome + "; one gene lies on one chromosome");
    }
    // Only the piece is added here; the gene's start and end stay those of its first line until
    // the pass after the loop sets them.
    gene.pieces.push_back({start, end});
    return true;
  });
  if (joinByParent) {
    // A transcript is named as users know its gene: the gene's Name (else
    // its ID), with the transcript's Name (else ID) after a colon when the
    // gene has several transcripts with CDS. CDS whose Parent has no parent
    // of its own are named by that Parent's Name, else its ID.
    const auto nameOf = [&nameOfId](const std::string& id) {
      const auto named = nameOfId.find(id);
      return named == nameOfId.end() ? id : named->second;
    };
    std::unordered_map<std::string, int> transcriptsOfGene;
    // Counts, for each gene, the transcripts that own CDS pieces. The count must be complete
    // before naming starts, as a name depends on whether the gene has more than one.
    for (const auto& entry : geneOfParent) {
      if (const auto up = parentOfId.find(entry.first); up != parentOfId.end()) ++transcriptsOfGene[up->second];
    }
    // The map's order is unspecified, but each entry changes just the gene at its own index, so
    // genes keeps its file order.
    for (auto& [parent, index] : geneOfParent) {
      GeneRegion& gene = genes[index];
      const auto up = parentOfId.find(parent);
      if (up == parentOfId.end()) {
        gene.name = nameOf(parent);
      } else {
        // With gene Name "abc" and transcripts "t1" and "t2" that both have CDS, the names are
        // "abc:t1" and "abc:t2"; with one such transcript the name is plain "abc".
        gene.name = nameOf(up->second) + (transcriptsOfGene[up->second] > 1 ? ":" + nameOf(parent) : "");
      }
      // Merging compares each piece with the last merged one alone, which works only when the
      // starts ascend.
      std::sort(gene.pieces.begin(), gene.pieces.end(),
                [](const GenePiece& a, const GenePiece& b) { return a.start < b.start; });
      std::vector<GenePiece> merged;
      for (const GenePiece& piece : gene.pieces) {
        // The 1 joins pieces that touch as well as those that overlap: 10-20 and 21-30 become
        // 10-30, while 10-20 and 22-30 stay apart.
        if (!merged.empty() && piece.start <= merged.back().end + 1) {
          // The maximum matters for a piece lying inside the one before: 10-50 followed by 20-30
          // must keep end 50.
          merged.back().end = std::max(merged.back().end, piece.end);
        } else {
          merged.push_back(piece);
        }
      }
      gene.pieces = std::move(merged);
      // Set after the merge, when the first piece has the smallest start and the last the largest
      // end.
      gene.start = gene.pieces.front().start;
      gene.end = gene.pieces.back().end;
    }
  }
  return genes;
}

std::vector<GeneRegion> ReadGeneFile(const std::string& path, const std::string& feature) {
  if (const auto kind = NotRegularFile(path)) {
    throw VariantsError("the gene file " + path + " is " + *kind + ", not a regular file; give a BED or GFF3 file");
  }
  std::error_code missing;
  // The overload with an error code returns false on failure instead of throwing a
  // filesystem_error.
  if (!std::filesystem::exists(path, missing)) {
    throw VariantsError("the gene file " + path + " does not exist; check its path, or give a BED or GFF3 file");
  }
  // Binary mode passes the bytes on as they are; ForEachLine drops the carriage returns.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw VariantsError("cannot read the gene file " + path + "; give a BED or GFF3 file that can be read");
  std::ostringstream content;
  // For an empty file this inserts nothing and sets the stream's fail bit, but str() still gives
  // an empty text, which ends at the "holds no gene" error below.
  content << file.rdbuf();
  const std::string text = content.str();
  // The name decides where it tells (.bed, .gff, .gff3), else the content.
  GeneFileFormat format = DetectGeneFileFormat(text);
  if (EndsWith(path, ".bed")) format = GeneFileFormat::kBed;
  if (EndsWith(path, ".gff") || EndsWith(path, ".gff3")) format = GeneFileFormat::kGff3;
  std::vector<GeneRegion> genes =
      format == GeneFileFormat::kGff3 ? ParseGff3(text, feature, path) : ParseBed(text, path);
  for (const GeneRegion& gene : genes) {
    // Limits the whole span from first to last position, gaps included, so Length(), which is at
    // most that span, fits a LongInt too.
    if (gene.end - gene.start >= std::numeric_limits<LongInt>::max()) {
      throw VariantsError("the gene " + gene.name + " of " + path + " spans " + gene.chromosome + ":" +
                          std::to_string(gene.start) + "-" + std::to_string(gene.end) + ", more than " +
                          std::to_string(std::numeric_limits<LongInt>::max()) + " positions; a gene spans fewer");
    }
  }
  if (genes.empty()) {
    throw VariantsError("the gene file " + path + " holds no gene" +
                        (format == GeneFileFormat::kGff3
                             ? " of type " + feature + " (--feature); give the GFF3 feature type to read"
                             : "; expected BED lines CHROM START END NAME"));
  }
  return genes;
}

}  // namespace halvorn
