// Integer widths of Halvorn's data and the one rounding rule it uses.
//
// SmallInt is the signed 16-bit integer of lineage numbers, window sizes and
// cell counts; LongInt the signed 32-bit integer of site counts, replicate
// counts and counters. Every conversion of a real to an integer goes to the
// nearest integer with halves to the even integer (the default rounding
// mode); nothing truncates.
#pragma once

#include <cmath>
#include <cstdint>

namespace halvorn {

using SmallInt = std::int16_t;
using LongInt = std::int32_t;

// Nearest integer, halves to even. The value must fit a long long.
inline long long RoundHalfEven(long double x) { return std::llrint(std::nearbyint(x)); }

}  // namespace halvorn
