// Integer widths of Halvorn's data and the one rounding rule it uses.
//
// SmallInt is the signed 16-bit integer of lineage numbers, window sizes and
// cell counts; LongInt the signed 32-bit integer of site counts, replicate
// counts and counters. Every conversion of a real to an integer goes to the
// nearest integer with halves to the even integer (the default rounding
// mode); nothing truncates. A sum that is stored is formed in extended
// precision and rounded once to a 64-bit real (StoreSum).
#pragma once

#include <cmath>
#include <cstdint>

namespace halvorn {

using SmallInt = std::int16_t;
using LongInt = std::int32_t;

// Nearest integer, halves to even. The value must fit a long long.
inline long long RoundHalfEven(long double x) { return std::llrint(std::nearbyint(x)); }

// a + b summed in extended precision and stored as a 64-bit real.
inline double StoreSum(double a, double b) {
  return static_cast<double>(static_cast<long double>(a) + static_cast<long double>(b));
}

}  // namespace halvorn
