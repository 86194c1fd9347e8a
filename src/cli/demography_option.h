// --demography FILE with --ingroup-deme and --outgroup-deme: the Demes file
// read, its species chosen and its history put on the simulation's clock.
//
// Owns nothing beyond the returned record. A file that cannot be read, is
// not a Demes document or holds what the two-species null model cannot is a
// usage error naming the option, the file and the field.
#pragma once

#include <optional>
#include <string>

#include "sim/size_history.h"

namespace halvorn {

DemographyRecord LoadDemography(const std::string& path, const std::optional<std::string>& ingroupDeme,
                                const std::optional<std::string>& outgroupDeme);

// The warning (ended by a newline) when the data's own divergence estimate,
// on the simulation's clock, differs from the history's split by more than a
// factor of 2; empty otherwise.
std::string DemographySplitWarning(const DemographyRecord& demography, double estimate);

}  // namespace halvorn
