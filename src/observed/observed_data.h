// The observed variable-site table read from the input file.
//
// Sites are numbered from 1: MySiteNumber[i] and MyRealPoly[i] for i from 1
// to the number of sites read (index 0 is unused). MyRealPoly holds 'P' or
// 'F'. The reader refuses files it cannot analyse, so after reading
// NumVarSites == NumPoly + NumFixed, NumPoly >= 1, NumFixed >= 1 and
// NumVarSites <= 2000. NumVarSites is the one field that changes later:
// every run resets it to NumPoly + NumFixed (the same value).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

struct ObservedData {
  std::string GeneName;
  LongInt NumVarSites = 0;
  std::vector<LongInt> MySiteNumber;  // positions, index 1..NumVarSites
  std::vector<char> MyRealPoly;       // 'P' or 'F', index 1..NumVarSites
  LongInt NumPoly = 0;
  LongInt NumFixed = 0;
};

// The table of a class pattern such as "PPFPF": site i (from 1) is a
// polymorphism where the pattern has 'P' and a fixed difference elsewhere,
// at position i * spacing. For data made by programs (the validation
// harness, the benchmark, tests); it does not check the counts.
ObservedData ObservedDataFromPattern(std::string_view pattern, LongInt spacing = 10, std::string geneName = "g");

}  // namespace halvorn
