// Exact integer forms of the roundings that turn a draw into a whole number.
//
// A draw is u = r / 2^32 for a 32-bit integer r, so u * m (m a whole number
// below 2^31) and u * m + lo - 0.5 are exact in extended precision, and
// rounding them to the nearest integer with halves to even gives the same
// value as the integer arithmetic here, without a library call that saves
// and restores the floating-point environment.
#pragma once

#include <cstdint>

namespace halvorn {

// z / 2^shift rounded to the nearest integer, halves to even (1 <= shift <= 62).
inline std::int64_t RoundShiftedHalfEven(std::int64_t z, int shift) {
  const std::int64_t q = z >> shift;  // floor
  const std::int64_t rest = z - q * (std::int64_t{1} << shift);
  const std::int64_t half = std::int64_t{1} << (shift - 1);
  return rest > half || (rest == half && (q & 1) != 0) ? q + 1 : q;
}

// The nearest integer to u * m, halves to even (0 <= m < 2^31), for the
// draw u = r / 2^32 given by its integer r (RandomStream::Raw).
inline std::int64_t RoundBitsTimes(std::uint32_t r, std::int64_t m) {
  return RoundShiftedHalfEven(static_cast<std::int64_t>(r) * m, 32);
}

// The nearest integer to u * width + lo - 0.5, halves to even
// (0 < width < 2^24, |lo| < 2^24), for u = r / 2^32.
inline std::int64_t RoundBitsInRange(std::uint32_t r, std::int64_t width, std::int64_t lo) {
  const std::int64_t z =
      2 * static_cast<std::int64_t>(r) * width - (std::int64_t{1} << 32) + lo * (std::int64_t{1} << 33);
  return RoundShiftedHalfEven(z, 33);
}

}  // namespace halvorn
