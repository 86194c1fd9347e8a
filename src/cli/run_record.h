// The run's provenance, and the number forms its records write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvorn {

// What a run's JSON record says of the run beside its result: the command
// line, the clock when it started and the report's path.
struct RunProvenance {
  std::vector<std::string> commandLine;
  std::int64_t clockSeconds = 0;
  std::string outputPath;
};

// Halvorn's version, as --version shows it.
const char* HalvornVersion();

// A 64-bit real in its shortest form that reads back to the same value.
std::string ShortestReal(double value);

// The clock reading as an ISO 8601 date and time in UTC.
std::string UtcDateTime(std::int64_t seconds);

}  // namespace halvorn
