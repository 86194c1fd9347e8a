// The number and time forms the machine-readable records (the table and the
// JSON record) write: reals in their shortest round-trip form, times in
// ISO 8601 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace halvorn {

// A 64-bit real in its shortest form that reads back to the same value.
std::string ShortestReal(double value);

// A real to three significant digits, as pages show P- and q-values for
// reading ("0.000999", "0.0123", "1"); the records keep them exact.
std::string RoundedForReading(double value);

// The clock reading as an ISO 8601 date and time in UTC.
std::string UtcDateTime(std::int64_t seconds);

}  // namespace halvorn
