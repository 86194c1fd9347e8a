// The bounds on JSON that Halvorn reads back (journals, scan and run
// shards, results): how deep its arrays and objects may nest, and the
// checked reading of a number into a fixed-width field. Halvorn's own
// records nest a few levels deep; anything deeper is not its own and is
// refused before it is parsed, so that no input can exhaust the stack.
#pragma once

#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>

namespace halvorn {

inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether the arrays and objects of `text` nest at most `limit` deep;
// brackets inside strings do not count.
bool JsonDepthWithin(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The value as a whole number of type Int, when it is one and fits; none
// for a string, null, array, fraction or number out of range.
template <typename Int, typename Json>
std::optional<Int> WholeNumber(const Json& value) {
  static_assert(std::is_integral_v<Int>);
  if (value.is_number_unsigned()) {
    const auto number = value.template get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.template get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<Int>::max()) return std::nullopt;
    } else {
      if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) return std::nullopt;
    }
    return static_cast<Int>(number);
  }
  return std::nullopt;
}

}  // namespace halvorn
