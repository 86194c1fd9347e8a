// The observed variable-site table read from the input file, and the
// observed statistics computed from it once.
//
// Sites are numbered from 1: MySiteNumber[i] and MyRealPoly[i] for i from 1
// to the number of sites read (index 0 is unused). MyRealPoly holds 'P' or
// 'F'. The reader refuses files it cannot analyse, so after reading
// NumVarSites == NumPoly + NumFixed, NumPoly >= 1, NumFixed >= 1 and
// NumVarSites <= 2000. NumVarSites is the one field that changes later:
// every run resets it to NumPoly + NumFixed (the same value).
#pragma once

#include <string>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

inline constexpr LongInt kMaxVarSites = 2000;

struct ObservedData {
  std::string GeneName;
  LongInt NumVarSites = 0;
  std::vector<LongInt> MySiteNumber;  // positions, index 1..NumVarSites
  std::vector<char> MyRealPoly;       // 'P' or 'F', index 1..NumVarSites
  LongInt NumPoly = 0;
  LongInt NumFixed = 0;
};

// The observed statistics. The window results are 0 (and their sizes 0)
// when MinWindowSize >= MaxWindowSize, in which case no G-test is done.
struct ObservedStatistics {
  LongInt NumRunsReal = 0;
  long double KSReal = 0.0L;
  LongInt MinWindowSize = 0;
  LongInt MaxWindowSize = 0;
  long double MaxGReal = 0.0L;
  long double MaxAverageGReal = 0.0L;
  SmallInt MaxGWindowSize = 0;         // the size that gave MaxGReal
  SmallInt MaxAverageGWindowSize = 0;  // the size that gave MaxAverageGReal

  bool GTestsDone() const { return MinWindowSize < MaxWindowSize; }
};

}  // namespace halvorn
