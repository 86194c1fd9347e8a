#include "variants/vcf_record_shape.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace halvorn {
namespace {

constexpr std::array<std::string_view, 9> kFixedColumns = {"CHROM", "POS",    "ID",   "REF",   "ALT",
                                                           "QUAL",  "FILTER", "INFO", "FORMAT"};

// Whether `field` has more than `keys` fields separated by ':'. Sample
// fields are short and mostly without ':', so memchr finds the answer at once.
bool MoreFieldsThan(std::string_view field, std::size_t keys) {
  std::size_t fields = 1;
  for (std::size_t colon = field.find(':'); colon != std::string_view::npos; colon = field.find(':', colon + 1)) {
    if (++fields > keys) return true;
  }
  return fields > keys;
}

}  // namespace

std::optional<std::string> RecordShapeProblem(std::string_view line, const std::vector<std::string>& samples) {
  if (line.find('\0') != std::string_view::npos) return "it holds a NUL byte";
  const std::size_t expected = kFixedColumns.size() + samples.size();
  // One pass over the line, column by column (records are read by the
  // million); the first faulty column is named only once the count of
  // columns, checked first, is right.
  enum class Fault { kNone, kEmpty, kEmptyKey, kMoreFields };
  Fault fault = Fault::kNone;
  std::size_t faultColumn = 0;
  std::size_t formatKeys = 0;
  std::size_t columns = 0;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    const std::size_t column = columns++;
    if (fault == Fault::kNone && column < expected) {
      const std::string_view field = line.substr(start, end - start);
      if (field.empty()) {
        fault = Fault::kEmpty;
      } else if (column + 1 == kFixedColumns.size()) {
        if (field.front() == ':' || field.back() == ':' || field.find("::") != std::string_view::npos) {
          fault = Fault::kEmptyKey;
        }
        formatKeys = static_cast<std::size_t>(std::count(field.begin(), field.end(), ':')) + 1;
      } else if (column >= kFixedColumns.size() && MoreFieldsThan(field, formatKeys)) {
        fault = Fault::kMoreFields;
      }
      if (fault != Fault::kNone) faultColumn = column;
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (columns != expected) {
    return "it has " + std::to_string(columns) + " columns where the header has " + std::to_string(expected) +
           " (the nine of VCF and one per sample)";
  }
  const auto name = [&] {
    return faultColumn < kFixedColumns.size() ? "its " + std::string(kFixedColumns[faultColumn]) + " column"
                                              : "the column of sample " + samples[faultColumn - kFixedColumns.size()];
  };
  switch (fault) {
    case Fault::kNone:
      return std::nullopt;
    case Fault::kEmpty:
      return name() + " is empty ('.' stands for a missing value)";
    case Fault::kEmptyKey:
      return "its FORMAT column has an empty key";
    case Fault::kMoreFields:
      return name() + " has more fields than FORMAT names";
  }
  return std::nullopt;
}

}  // namespace halvorn
