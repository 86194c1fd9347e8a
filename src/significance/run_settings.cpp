#include "significance/run_settings.h"

#include <sched.h>

#include <stdexcept>
#include <thread>

#include "significance/block_streams.h"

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

}  // namespace halvorn
