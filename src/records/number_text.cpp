/*
 * Formats numbers and times through fixed stack buffers. The to_chars calls write no terminating
 * null, so each string is cut at result.ptr.
 */
#include "records/number_text.h"

#include <array>
#include <charconv>
#include <ctime>

namespace halvorn {

std::string ShortestReal(double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string RoundedForReading(double value) {
  std::array<char, 64> text{};
  // Three significant digits in general form: 0.012345 gives "0.0123", and 1234 gives "1.23e+03".
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 3);
  return std::string(text.data(), result.ptr);
}

std::string UtcDateTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  std::array<char, 32> text{};
  // Zero seconds gives "1970-01-01T00:00:00Z".
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

}  // namespace halvorn
