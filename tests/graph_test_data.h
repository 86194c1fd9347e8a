// Hand-built observed tables and run results for the graph tests.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "observed/observed_data.h"
#include "significance/run_results.h"

namespace halvorn::testdata {

// Sites numbered from 1 with the given positions and kinds ('P' or 'F').
inline ObservedData MakeObserved(const std::vector<LongInt>& positions, const std::string& kinds) {
  ObservedData observed;
  observed.GeneName = "test gene";
  observed.NumVarSites = static_cast<LongInt>(kinds.size());
  observed.MySiteNumber.assign(positions.size() + 1, 0);
  observed.MyRealPoly.assign(kinds.size() + 1, ' ');
  for (std::size_t i = 0; i < positions.size(); ++i) observed.MySiteNumber[i + 1] = positions[i];
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    observed.MyRealPoly[i + 1] = kinds[i];
    (kinds[i] == 'P' ? observed.NumPoly : observed.NumFixed) += 1;
  }
  return observed;
}

// A histogram row from (bin, count) pairs.
inline MaxGHistogram MakeHistogram(const std::vector<std::pair<int, LongInt>>& counts) {
  MaxGHistogram row{};
  for (const auto& [bin, count] : counts) row[static_cast<std::size_t>(bin)] = count;
  return row;
}

}  // namespace halvorn::testdata
