#include "common/field_format.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace halvorn {
namespace {

// 10^d exactly (exact in the 80-bit format up to d = 27).
long double PowerOfTen(int d) {
  long double p = 1.0L;
  for (int i = 0; i < d; ++i) p *= 10.0L;
  return p;
}

// The decimal digits of a non-negative integral value.
std::string IntegerDigits(long double integral) {
  char buffer[8192];
  std::snprintf(buffer, sizeof buffer, "%.0Lf", integral);
  return buffer;
}

// The first d decimal digits of 0 <= f < 1, cut off. glibc prints the exact
// binary value, and 200 digits hold every fraction of a 64-bit mantissa whose
// exponent is not below -136 exactly; a smaller f has only zeros in the first
// d digits anyway.
std::string CutDecimals(long double f, int decimals) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.200Lf", f);
  std::string digits(buffer);
  // "0." followed by the digits.
  return digits.substr(2, static_cast<std::size_t>(decimals));
}

}  // namespace

std::string FixedNotation(long double x, int decimals, RealWidth width) {
  std::string out;
  if (std::signbit(x)) out += '-';
  const long double ax = std::fabs(x);
  long double integral = std::floor(ax);
  long double fraction = ax - integral;
  switch (width) {
    case RealWidth::k64:
      fraction *= 1.0L + 0x1p-52L;
      break;
    case RealWidth::k80:
      fraction *= 1.0L + 0x1p-63L;
      break;
    case RealWidth::k32:
      break;
  }
  const long double half = 0.5L / PowerOfTen(decimals);
  if (fraction >= half) {
    fraction += half;
    if (fraction >= 1.0L) {
      integral += 1.0L;
      fraction -= 1.0L;
    }
  }
  out += IntegerDigits(integral);
  if (decimals > 0) {
    out += '.';
    out += CutDecimals(fraction, decimals);
  }
  return out;
}

std::string TextField(std::string_view text, int width) {
  std::string out;
  if (static_cast<long>(text.size()) < width) out.assign(static_cast<std::size_t>(width) - text.size(), ' ');
  out += text;
  return out;
}

std::string IntField(long long value, int width) { return TextField(std::to_string(value), width); }

std::string Real80Field(long double value, int width, int decimals) {
  return TextField(FixedNotation(value, decimals, RealWidth::k80), width);
}

std::string Real64Field(double value, int width, int decimals) {
  return TextField(FixedNotation(value, decimals, RealWidth::k64), width);
}

std::string Real32Field(float value, int width, int decimals) {
  return TextField(FixedNotation(value, decimals, RealWidth::k32), width);
}

}  // namespace halvorn
