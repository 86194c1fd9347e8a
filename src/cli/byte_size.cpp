/*
 * Turns a typed size into a byte count: the leading digits are parsed, the rest is reduced to a
 * single unit letter, and that letter selects a power of two to shift by. For 8GiB the unit
 * becomes GIB, then G, and the result is 8 << 30 = 8589934592.
 */
#include "cli/byte_size.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "common/errors.h"

namespace halvorn {

std::uint64_t CheckByteSize(const std::string& option, const std::string& text) {
  const std::string takes = "a size in bytes with an optional unit K, M, G or T, e.g. 8G";
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Text without leading digits, including a sign or a space in front, fails here, as does a
  // number beyond 64 bits.
  if (error != std::errc() || stop == text.data()) throw BadValue(option, text, takes);
  std::string unit(stop, end);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.size() >= 2 && unit.substr(unit.size() - 2) == "IB") unit.resize(unit.size() - 2);
  // Only a two-letter unit loses its B, so KB becomes K while a lone B stays and is accepted below
  // as plain bytes.
  if (unit.size() == 2 && unit.back() == 'B') unit.pop_back();
  unsigned shift = 0;
  if (unit == "K") {
    shift = 10;
  } else if (unit == "M") {
    shift = 20;
  } else if (unit == "G") {
    shift = 30;
  } else if (unit == "T") {
    shift = 40;
  } else if (!unit.empty() && unit != "B") {
    throw BadValue(option, text, takes);
  }
  if (value == 0) throw BadValue(option, text, takes + ", above 0");
  // Comparing before the shift keeps high bits from being lost: with T the largest accepted value
  // is 16777215, since 16777216 << 40 would need a 65th bit.
  if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) throw BadValue(option, text, takes);
  return value << shift;
}

}  // namespace halvorn
