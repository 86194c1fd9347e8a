#include "common/echo_text.h"

namespace halvorn {

std::string EchoText(std::string_view text, std::size_t maxLength) {
  std::string echo;
  const std::size_t kept = text.size() <= maxLength ? text.size() : maxLength;
  echo.reserve(kept + 32);
  for (std::size_t i = 0; i < kept; ++i) {
    // As a signed char, a byte of 128 or more would be negative and show as '?'.
    const auto c = static_cast<unsigned char>(text[i]);
    echo.push_back(c < 32 || c == 127 ? '?' : text[i]);
  }
  // The count is the full length, not the kept one.
  if (kept < text.size()) echo += "... (" + std::to_string(text.size()) + " characters)";
  return echo;
}

}  // namespace halvorn
