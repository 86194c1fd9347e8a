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

inline constexpr const char* kAdaptiveHelp =
    "Sequential replicates (Besag and Clifford 1991): for each recombination parameter and test, replicates are "
    "drawn in a fixed order and the test stops at the replicate L that brings its count of replicates at least as "
    "extreme as the data to H (--exceedances); its P-value is then H / L, and a test that never gets there has "
    "(k + 1) / (N + 1) at the cap N of --replicates. A parameter stops once every test has. The P-value is exactly "
    "valid, and a gene far from significance costs about H / P replicates instead of N. Where a test stops "
    "depends on replicate order only, so --threads never changes a result; each parameter draws from a stream of "
    "its own, seeded by std::seed_seq{seed, parameter} (with --streams independent, the usual blocks)";

inline constexpr const char* kExceedancesHelp =
    "With --adaptive: H, the replicates at least as extreme as the data at which a test stops, 1 to 1000 "
    "(default: 10). A larger H gives a more precise P-value for more replicates";

// A scan's page and figures draw each gene from a fixed number of replicates.
inline constexpr const char* kAdaptivePageRefusal =
    "--html and --figures-dir draw each gene's figures from a fixed number of replicates; leave them out with "
    "--adaptive";

CLI::Option* AddText(CLI::App& app, std::optional<std::string>& target, const std::string& name,
                     const std::string& typeName, const std::string& help);

// "1 to 32767", as a range appears in help texts.
inline std::string Range(std::int32_t low, std::int32_t high) {
  return std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace halvorn
