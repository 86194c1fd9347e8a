// The observed statistics: the heterogeneity statistics of the observed
// variable-site table, computed once right after the input file is read.
//
// A site counts as a polymorphism when its class is 'P'; every other site
// counts as not a polymorphism. The window sizes come from the counts of the
// two classes, so the data must hold at least one of each (the reader
// refuses any other file).
#pragma once

#include "common/numeric_types.h"
#include "observed/observed_data.h"

namespace halvorn {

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

// Needs 1 <= NumPoly, NumFixed and NumVarSites <= kMaxVarSites (throws
// std::invalid_argument otherwise). Sites missing from MyRealPoly count as
// not polymorphic.
ObservedStatistics ComputeObservedStatistics(const ObservedData& data);

}  // namespace halvorn
