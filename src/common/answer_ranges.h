// The ranges of the run's settings, as the dialogue asks for them and the
// command line takes them: both front ends check their answers here.
//
// A recombination parameter must lie strictly above a lower limit, which
// differs between the first dialogue and the re-entry dialogue (the command
// line takes the first's), and at most at kMaxRecombParameter. The limits
// are the 80-bit reals nearest to the decimal values; the answer is compared
// as the 64-bit real it is stored as. The number of parameters is 1 to
// kMaxRecomb (common/run_parameters.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/run_parameters.h"

namespace halvorn {

// Names typed at the console (species and file names) keep at most this many characters.
inline constexpr std::size_t kMaxAnswerLength = 250;

inline constexpr long double kFirstRecombLowerLimit = -0.00001L;
inline constexpr long double kReentryRecombLowerLimit = -0.000001L;
inline constexpr std::int32_t kMaxRecombParameter = 500;

inline constexpr std::int32_t kMinSequences = 2;
inline constexpr std::int32_t kMaxSequences = 500;
inline constexpr std::int32_t kMinSites = 10;
inline constexpr std::int32_t kMaxSites = 50000;
inline constexpr std::int32_t kMaxReps = 100000;

// Whether a recombination parameter lies in its range above lowerLimit (false for NaN).
inline bool RecombinationInRange(double value, long double lowerLimit) {
  return static_cast<long double>(value) > lowerLimit && value <= static_cast<double>(kMaxRecombParameter);
}

}  // namespace halvorn
