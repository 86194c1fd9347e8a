#include "variants/vcf_record_shape.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace halvorn {
namespace {

constexpr std::array<std::string_view, 9> kFixedColumns = {"CHROM", "POS",    "ID",   "REF",   "ALT",
                                                           "QUAL",  "FILTER", "INFO", "FORMAT"};

// The number of fields of `text` separated by `separator`.
std::size_t FieldCount(std::string_view text, char separator) {
  std::size_t count = 1;
  for (const char c : text) count += c == separator ? 1 : 0;
  return count;
}

}  // namespace

std::optional<std::string> RecordShapeProblem(std::string_view line, const std::vector<std::string>& samples) {
  if (line.find('\0') != std::string_view::npos) return "it holds a NUL byte";
  const std::size_t expected = kFixedColumns.size() + samples.size();
  const std::size_t columns = FieldCount(line, '\t');
  if (columns != expected) {
    return "it has " + std::to_string(columns) + " columns where the header has " + std::to_string(expected) +
           " (the nine of VCF and one per sample)";
  }
  // Named only when something is wrong: records are read by the million.
  const auto name = [&samples](std::size_t column) {
    return column < kFixedColumns.size() ? "its " + std::string(kFixedColumns[column]) + " column"
                                         : "the column of sample " + samples[column - kFixedColumns.size()];
  };
  std::size_t formatKeys = 0;
  std::size_t column = 0;
  for (std::size_t start = 0; start <= line.size(); ++column) {
    const std::size_t end = std::min(line.find('\t', start), line.size());
    const std::string_view field = line.substr(start, end - start);
    if (field.empty()) return name(column) + " is empty ('.' stands for a missing value)";
    if (column + 1 == kFixedColumns.size()) {
      if (field.front() == ':' || field.back() == ':' || field.find("::") != std::string_view::npos) {
        return "its FORMAT column has an empty key";
      }
      formatKeys = FieldCount(field, ':');
    } else if (column >= kFixedColumns.size() && FieldCount(field, ':') > formatKeys) {
      return name(column) + " has more fields than FORMAT names";
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace halvorn
