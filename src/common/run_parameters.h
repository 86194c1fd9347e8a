// The run parameters, as the dialogue last set them.
//
// Invariants once the first dialogue is done: 2 <= NumSequences <= 500,
// 10 <= NumSites <= 50000, 1 <= NumRecomb <= 20, 1 <= NumReps <= 100000, and
// entries 1 to NumRecomb of RecombArray lie above the dialogue's small
// negative limit and at most at 500. RecombArray is numbered 1 to 20
// (entry 0 is unused); entries above NumRecomb keep what an earlier
// dialogue left and are read by nobody. The names, NumSequences and
// NumSites never change after the first dialogue.
#pragma once

#include <array>
#include <string>

#include "common/numeric_types.h"

namespace halvorn {

inline constexpr int kMaxRecomb = 20;

struct RunParameters {
  std::string IngroupName;   // the ingroup species, as typed
  std::string OutgroupName;  // the outgroup species, as typed
  SmallInt NumSequences = 0;
  LongInt NumSites = 0;
  SmallInt NumRecomb = 0;
  std::array<double, kMaxRecomb + 1> RecombArray{};
  LongInt NumReps = 0;
};

}  // namespace halvorn
