/*
 * Turns the text of an alignment list into gene entries, matches entries by name to regions to
 * give them a place, and checks the names for use in tables. All of it works on strings and values
 * in memory. Parsing and placing signal failure only through `problem`: the empty list or 0 they
 * then return can also come from good input, and neither clears a message already there, so the
 * caller passes an empty string and tests it afterwards. The parser refuses empty names but leaves
 * duplicates, control characters and encoding of names to the name check.
 */
#include "scan/gene_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>

namespace halvorn {
namespace {

// The text must be longer than the suffix, so a file called just ".fa" does not match.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() <= suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    // std::tolower is undefined for negative values other than EOF, which bytes from 0x80 up
    // become where char is signed; hence the casts.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF): the table, the journal and the page hold it.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // These bounds hold for the second byte of a sequence only, narrowed below for four lead
    // bytes; later bytes range over 0x80 to 0xBF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the refusal,
    // as do stray continuation bytes 0x80 to 0xBF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After 0xE0 a smaller second byte would be an overlong form; after 0xED a larger one would
      // be a surrogate: ED A0 80 would decode to U+D800.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // F0 80 to F0 8F would be overlong, and F4 90 would start at U+110000, just past the last
      // code point.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Refuses a sequence cut off by the end of the text, which also keeps the reads below in
    // bounds.
    if (i + length > text.size()) return false;
    for (std::size_t j = 1; j < length; ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if (next < (j == 1 ? low : 0x80U) || next > (j == 1 ? high : 0xBFU)) return false;
    }
    i += length;
  }
  return true;
}

// The cast matters: as a signed char, a byte of a multi-byte UTF-8 letter would be negative and
// count as below 0x20.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
}

// n tabs give n + 1 fields, empty ones kept: "a", tab, tab, "b" gives "a", "" and "b", and an
// empty line gives one empty field. The views point into the caller's text and must not outlive
// it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A base's number: digits only, from 1 to 2^62 (far beyond any chromosome).
std::optional<std::int64_t> Coordinate(std::string_view text) {
  constexpr std::int64_t kLargest = std::int64_t{1} << 62;
  // 2^62 is 4611686018427387904, 19 digits, so longer text is refused unread, even when it is
  // padded with zeros.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by the end pointer;
  // it accepts a minus sign, so "-5" is caught by value < 1.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kLargest) return std::nullopt;
  return value;
}

}  // namespace

bool IsAlignmentFileName(std::string_view fileName) {
  static constexpr std::array<std::string_view, 3> kExtensions = {".fa", ".fasta", ".fas"};
  // The compression suffix goes first, so "x.fa.gz" is judged as "x.fa", while "x.gz" becomes "x"
  // and is refused.
  if (EndsWithNoCase(fileName, ".gz")) fileName.remove_suffix(3);
  return std::any_of(kExtensions.begin(), kExtensions.end(),
                     [fileName](std::string_view extension) { return EndsWithNoCase(fileName, extension); });
}

std::vector<GeneEntry> ParseAlignmentList(std::string_view text, std::string (*defaultName)(const std::string&),
                                          std::string& problem) {
  std::vector<GeneEntry> entries;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line end takes all the remaining text; npos + 1 would wrap to 0,
    // remove nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before lines are skipped, so messages give the line's number in the file, comments
    // and blank lines included.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = SplitTabs(line);
    const std::string at = "line " + std::to_string(lineNumber);
    GeneEntry entry;
    entry.source = std::string(fields[0]);
    if (entry.source.empty()) {
      problem = at + " has no path before its tab";
      return {};
    }
    // Leaves 1, 2 or 5 fields. A trailing tab counts, so a path, a name and one more tab make 3
    // fields and are refused.
    if (fields.size() == 3 || fields.size() == 4 || fields.size() > 5) {
      problem = at + " has " + std::to_string(fields.size()) +
                " fields; a line is a path, or a path and a gene name, or those and the gene's chromosome, start "
                "and end";
      return {};
    }
    if (fields.size() == 1) {
      entry.name = defaultName(entry.source);
    } else {
      entry.name = std::string(fields[1]);
      // A path followed by a bare tab is refused; the default name is only for lines with no tab.
      if (entry.name.empty()) {
        problem = at + " has a tab but not one gene name after it";
        return {};
      }
    }
    if (fields.size() == 5) {
      GeneLocus locus;
      locus.chromosome = std::string(fields[2]);
      const std::optional<std::int64_t> start = Coordinate(fields[3]);
      const std::optional<std::int64_t> last = Coordinate(fields[4]);
      if (locus.chromosome.empty() || HasControl(locus.chromosome) || !IsUtf8(locus.chromosome)) {
        problem = at + " has no chromosome name a table can hold in its third field (empty, or not UTF-8 text)";
        return {};
      }
      // Equal start and end pass: that is a gene of one base.
      if (!start || !last || *start > *last) {
        problem = at + " has start '" + std::string(fields[3]) + "' and end '" + std::string(fields[4]) +
                  "'; they are whole numbers from 1, the start at most the end (1-based, both included)";
        return {};
      }
      locus.start = *start;
      locus.end = *last;
      entry.locus = std::move(locus);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::size_t PlaceGenesByName(std::vector<GeneEntry>& genes, const std::vector<GeneRegion>& regions,
                             std::string& problem) {
  // Built in full before a gene is changed, so regions that contradict each other leave `genes` as
  // they were.
  std::map<std::string, GeneLocus> places;
  for (const GeneRegion& region : regions) {
    const GeneLocus locus{region.chromosome, region.start, region.end};
    // emplace keeps the first place of a name; a repeat with the same place is harmless.
    const auto [at, added] = places.emplace(region.name, locus);
    if (!added && at->second != locus) {
      problem = "it gives gene '" + region.name + "' two places, " + at->second.chromosome + ":" +
                std::to_string(at->second.start) + "-" + std::to_string(at->second.end) + " and " + locus.chromosome +
                ":" + std::to_string(locus.start) + "-" + std::to_string(locus.end);
      return 0;
    }
  }
  std::size_t placed = 0;
  for (GeneEntry& gene : genes) {
    const auto found = places.find(gene.name);
    if (found == places.end()) continue;
    // A gene whose listed place agrees with its region still counts as placed. On a conflict,
    // genes earlier in the list already hold their new places.
    if (gene.locus && *gene.locus != found->second) {
      problem = "it places gene '" + gene.name + "' at " + found->second.chromosome + ":" +
                std::to_string(found->second.start) + "-" + std::to_string(found->second.end) +
                ", the alignment list at " + gene.locus->chromosome + ":" + std::to_string(gene.locus->start) + "-" +
                std::to_string(gene.locus->end) + "; give each gene one place";
      return 0;
    }
    gene.locus = found->second;
    ++placed;
  }
  return placed;
}

std::optional<std::string> GeneNameProblem(const std::vector<GeneEntry>& genes) {
  std::set<std::string> seen;
  for (const GeneEntry& gene : genes) {
    if (gene.name.empty() || HasControl(gene.name)) {
      return "the gene of " + gene.source +
             " has no name a table can hold (empty, or with a tab, line end, NUL or other control character)";
    }
    if (!IsUtf8(gene.name) || !IsUtf8(gene.source)) {
      return "the gene of " + gene.source +
             " has a name or file name that is not UTF-8 text (a Latin-1 byte?); the table, journal and page "
             "hold UTF-8 only: rename it, or name the gene in an --alignment-list";
    }
    // Names are compared byte by byte, so "abc1" and "ABC1" are different genes.
    if (!seen.insert(gene.name).second) {
      return "two inputs are both named gene '" + gene.name + "' (the second is " + gene.source +
             "); every gene needs its own name, its seed derives from it (give names in an --alignment-list)";
    }
  }
  return std::nullopt;
}

}  // namespace halvorn
