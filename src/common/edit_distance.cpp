/*
 * Fills the edit-distance table one row at a time in a single vector, then ranks a word list by
 * that distance.
 */
#include "common/edit_distance.h"

#include <algorithm>
#include <numeric>

namespace halvorn {

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // row[j] still holds the previous row's value, row[j - 1] already this row's, and diagonal
      // the previous row's value one column left. For "ab" to "b" the row goes 0 1, then 1 1, then
      // 2 1, giving 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> ClosestWords(const std::vector<std::string>& words, const std::string& wanted,
                                      std::size_t count) {
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, index
  ranked.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) ranked.emplace_back(EditDistance(words[i], wanted), i);
  // Only distances are compared, so the stable sort is what keeps ties in list order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> closest;
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) closest.push_back(words[ranked[i].second]);
  return closest;
}

}  // namespace halvorn
