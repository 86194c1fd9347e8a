// Text from the user or from a file, made fit to quote in a one-line
// message: control characters (NUL, tab, line ends, DEL) show as '?', and
// text longer than the limit keeps its start and says how long it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr std::size_t kEchoLength = 60;

// `text` unchanged when it has at most maxLength characters and no control
// character; otherwise its first maxLength characters (controls shown as
// '?'), followed by "... (N characters)" when it was cut.
std::string EchoText(std::string_view text, std::size_t maxLength = kEchoLength);

}  // namespace halvorn
