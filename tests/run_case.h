// A gene for the tests of the significance run itself: observed data with
// moderate P-values and two recombination parameters, so that the tail
// counts are neither all zero nor all NumReps, and a replicate count that
// is not a multiple of the block size.
#pragma once

#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"

namespace halvorn::test_support {

struct RunCase {
  RunCase()
      : observed(ObservedDataFromPattern("PPFPFFPPPFPFFFPPFPPFFPFPPPFFPFFPPFPF")),
        stats(ComputeObservedStatistics(observed)) {
    params.NumSequences = 8;
    params.NumSites = 800;
    params.NumRecomb = 2;
    params.RecombArray[1] = 0.0;
    params.RecombArray[2] = 8.0;
    params.NumReps = 230;
  }
  ObservedData observed;
  ObservedStatistics stats;
  RunParameters params;
};

}  // namespace halvorn::test_support
