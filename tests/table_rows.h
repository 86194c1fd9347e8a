// A table Halvorn wrote, read back for a test: one map per row from column
// name to field, the header naming the columns. A row shorter than the
// header gives "" for the columns it lacks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "records/tsv_text.h"

namespace halvorn::test_support {

using Table = std::vector<std::map<std::string, std::string>>;

inline Table ParseTable(const std::string& text) {
  const std::vector<std::vector<std::string>> lines = TsvRows(text);
  Table table;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < lines[0].size(); ++c) row[lines[0][c]] = c < lines[i].size() ? lines[i][c] : "";
    table.push_back(row);
  }
  return table;
}

}  // namespace halvorn::test_support
