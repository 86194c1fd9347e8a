// The observed statistics: the heterogeneity statistics of the observed
// variable-site table, computed once right after the input file is read.
//
// A site counts as a polymorphism when its class is 'P'; every other site
// counts as not a polymorphism. The window sizes come from the counts of the
// two classes, so the data must hold at least one of each (the reader
// refuses any other file).
#pragma once

#include "observed/observed_data.h"

namespace halvorn {

// Needs 1 <= NumPoly, NumFixed and NumVarSites <= kMaxVarSites (throws
// std::invalid_argument otherwise). Sites missing from MyRealPoly count as
// not polymorphic.
ObservedStatistics ComputeObservedStatistics(const ObservedData& data);

}  // namespace halvorn
