// A size in bytes as the user types it: a whole number with an optional
// binary unit, K, M, G or T (KiB to TiB; a trailing B or iB is allowed),
// e.g. 4G, 512M, 1000000.
#pragma once

#include <cstdint>
#include <string>

namespace halvorn {

// Throws a UsageError naming `option` for text that is not such a size or
// is 0.
std::uint64_t CheckByteSize(const std::string& option, const std::string& text);

}  // namespace halvorn
