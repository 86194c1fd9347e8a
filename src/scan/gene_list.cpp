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
    if (gene.name.empty() || gene.name.find_first_of("\t\r\n") != std::string::npos) {
      return "the gene of " + gene.source + " has no name a table can hold (empty, or with a tab or line end)";
    }
    if (!seen.insert(gene.name).second) {
      return "two inputs are both named gene '" + gene.name + "' (the second is " + gene.source +
             "); every gene needs its own name, its seed derives from it (give names in an --alignment-list)";
    }
  }
  return std::nullopt;
}

}  // namespace halvorn
