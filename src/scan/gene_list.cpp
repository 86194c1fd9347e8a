#include "scan/gene_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace halvorn {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() <= suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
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
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t j = 1; j < length; ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if (next < (j == 1 ? low : 0x80U) || next > (j == 1 ? high : 0xBFU)) return false;
    }
    i += length;
  }
  return true;
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
}

}  // namespace

bool IsAlignmentFileName(std::string_view fileName) {
  static constexpr std::array<std::string_view, 3> kExtensions = {".fa", ".fasta", ".fas"};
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
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    GeneEntry entry;
    entry.source = std::string(line.substr(0, tab));
    if (entry.source.empty()) {
      problem = "line " + std::to_string(lineNumber) + " has no path before its tab";
      return {};
    }
    if (tab != std::string_view::npos) {
      entry.name = std::string(line.substr(tab + 1));
      if (entry.name.empty() || entry.name.find('\t') != std::string::npos) {
        problem = "line " + std::to_string(lineNumber) + " has a tab but not one gene name after it";
        return {};
      }
    } else {
      entry.name = defaultName(entry.source);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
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
    if (!seen.insert(gene.name).second) {
      return "two inputs are both named gene '" + gene.name + "' (the second is " + gene.source +
             "); every gene needs its own name, its seed derives from it (give names in an --alignment-list)";
    }
  }
  return std::nullopt;
}

}  // namespace halvorn
