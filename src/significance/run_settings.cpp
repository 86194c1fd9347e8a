#include "significance/run_settings.h"

#include <sched.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "significance/block_streams.h"
#include "sim/divergence_time.h"

namespace halvorn {

int DefaultThreadCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count < kMaxRunThreads ? count : kMaxRunThreads;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware == 0) return 1;
  return hardware < static_cast<unsigned>(kMaxRunThreads) ? static_cast<int>(hardware) : kMaxRunThreads;
}

int ResolveThreadCount(int threads) {
  if (threads < 0 || threads > kMaxRunThreads) {
    throw std::invalid_argument("the number of threads must be 0 (every processor) or 1 to " +
                                std::to_string(kMaxRunThreads) + ", not " + std::to_string(threads));
  }
  return threads == 0 ? DefaultThreadCount() : threads;
}

std::string StreamModeName(StreamMode mode) { return mode == StreamMode::kIndependent ? "independent" : "one"; }

std::string IndependentStreamsReportLine(std::uint32_t seed) {
  return "Replicates drawn in independent streams: blocks of " + std::to_string(kStreamBlockSize) +
         " replicates, each seeded from seed " + std::to_string(seed) + ", the parameter and the block.\n";
}

double RunDivergenceTime(const RunSettings& settings, SmallInt numSequences, LongInt numPoly, LongInt numFixed) {
  if (settings.history) return settings.history->splitTime;
  if (settings.divergenceTime) return *settings.divergenceTime;
  return SimulationDivergenceTime(settings.model, numSequences, numPoly, numFixed, settings.outgroupSequences);
}

namespace {

std::string FixedDecimals(double value, int decimals) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  return buffer.data();
}

}  // namespace

std::string NullModelReportLine(NullModel model, double divergenceTime, bool given) {
  return "Null model: " + NullModelName(model) + "; divergence time " + FixedDecimals(divergenceTime, 6) +
         " x 4N generations (" + (given ? "given" : "estimated from the data") + ").\n";
}

std::optional<double> ClassicModelExcessShare(double divergenceTime) {
  // From the calibration study (validation/calibration.py, README "Model"):
  // at each split time, the largest share of null genes below 0.05 of any
  // test under the classic model, over the cells with recombination (5 and
  // 20) and both sample sizes (5 and 12), 100 genes each; a test whose
  // G-tests could be done on fewer than 50 genes is left out. The nearest
  // split decides; a share of twice the level or more counts as exceeded.
  struct Cell {
    double splitTime;
    double share;
  };
  static constexpr std::array<Cell, 5> kCells{{
      {0.25, 0.14},
      {0.5, 0.14},
      {1.0, 0.15},
      {2.0, 0.101},
      {5.0, 0.09},
  }};
  constexpr double kExceeded = 0.10;
  const Cell* nearest = &kCells[0];
  for (const Cell& cell : kCells) {
    if (std::abs(cell.splitTime - divergenceTime) < std::abs(nearest->splitTime - divergenceTime)) nearest = &cell;
  }
  if (nearest->share < kExceeded) return std::nullopt;
  return nearest->share;
}

std::string ClassicModelWarning(double divergenceTime, bool withRecombination) {
  if (!withRecombination) return {};
  const std::optional<double> share = ClassicModelExcessShare(divergenceTime);
  if (!share) return {};
  return "Warning: with recombination and a split of the species " + FixedDecimals(divergenceTime, 3) +
         " x 4N generations ago (estimated from the data unless given), the classic null model rejected " +
         FixedDecimals(*share * 100.0, 1) +
         "% of null genes at the 5% level in the calibration (README, \"Model\"); consider --null-model "
         "coalescent.\n";
}

}  // namespace halvorn
