// What the benchmarks read off the machine they run on: the processor's name
// for their headings and this process's processor time (every thread's, and
// only while it ran, so other work on a shared machine does not count).
#pragma once

#include <ctime>
#include <fstream>
#include <string>

namespace halvorn {

inline double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline std::string Machine() {
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

}  // namespace halvorn
