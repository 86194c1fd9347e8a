// What more than one subcommand says in its --help, and the binding of an
// option whose text is checked after parsing: the std::optional holds a value
// exactly when the option was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace halvorn {

inline constexpr const char* kMaxAlignmentSizeHelp =
    "The most bytes of alignment to read once decompressed, with a unit K, M, G or T (default: 4G); a larger "
    "file is refused before it fills the memory";

inline constexpr const char* kSeedHelp =
    "Seed the random stream with S, a whole number from 0 to 4294967295: the session is the one a clock "
    "reading of S seconds would give";

CLI::Option* AddText(CLI::App& app, std::optional<std::string>& target, const std::string& name,
                     const std::string& typeName, const std::string& help);

// "1 to 32767", as a range appears in help texts.
inline std::string Range(std::int32_t low, std::int32_t high) {
  return std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace halvorn
