// Output fields: how texts, integers and reals are laid out on the console
// and in the output file.
//
// A field right-aligns its content in w columns and never cuts it: content
// wider than w is written in full. Reals are written in fixed notation with
// d decimals, halves away from zero, after the fraction has been nudged by
// the relative precision of the width the value is held in (64-bit, 80-bit,
// or 32-bit reals, which are not nudged). Never in exponent form.
#pragma once

#include <string>
#include <string_view>

namespace halvorn {

// The width in which a real is held; it decides the nudge of its fraction.
enum class RealWidth { k32, k64, k80 };

// Fixed notation of x with d decimals, without padding.
std::string FixedNotation(long double x, int decimals, RealWidth width);

std::string TextField(std::string_view text, int width);
std::string IntField(long long value, int width);
std::string Real80Field(long double value, int width, int decimals);
std::string Real64Field(double value, int width, int decimals);
std::string Real32Field(float value, int width, int decimals);

}  // namespace halvorn
