/*
 * Builds the record of one sliding-window graph and gives the version, number and date texts that
 * records carry.
 */
#include "cli/run_record.h"

#include <array>
#include <charconv>
#include <ctime>

#include "statistics/g_statistic.h"

namespace halvorn {

GraphRecord MakeGraphRecord(SmallInt windowSize, const ObservedData& observed, const ObservedStatistics& stats,
                            const RunResults& results, LongInt numReps) {
  GraphRecord graph;
  graph.windowSize = windowSize;
  graph.withGValues = windowSize >= stats.MinWindowSize;
  // With 10 variable sites and a window of 4, s runs from 1 to 7. A window larger than the number
  // of sites gives no windows. Below MinWindowSize the windows are still listed, without P-values.
  for (LongInt s = 1; s <= observed.NumVarSites + 1 - windowSize; ++s) {
    graph.windows.push_back(MakeWindowNumbers(observed, windowSize, s));
    graph.windowPValues.push_back(graph.withGValues ? WindowPValue(graph.windows.back().gValue, results, numReps)
                                                    : std::nullopt);
  }
  if (graph.withGValues) {
    for (SmallInt a = 0; a <= windowSize; ++a) {
      const long double g = WindowG(a, windowSize, observed.NumPoly, observed.NumFixed);
      graph.possibleValues.push_back({a, g, WindowPValue(g, results, numReps)});
    }
  }
  return graph;
}

const char* HalvornVersion() { return HALVORN_VERSION; }

std::string ShortestReal(double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  // std::to_chars writes no terminating zero, so the end comes from result.ptr.
  return std::string(text.data(), result.ptr);
}

std::string UtcDateTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

}  // namespace halvorn
