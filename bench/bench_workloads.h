// The named workloads of Halvorn's benchmarks: the sample, the sequence, the
// variable sites and the recombination parameter of a typical gene and of
// the corners of the ranges. The engine benchmark times a replicate of each,
// the scaling benchmark whole runs on several threads.
#pragma once

#include "common/numeric_types.h"

namespace halvorn {

struct Workload {
  const char* name;
  SmallInt n;
  LongInt sites;
  LongInt poly;
  LongInt fixed;
  double recomb;
  bool singleReplicate;  // the limit: one replicate, in a process of its own
};

inline constexpr Workload kWorkloads[] = {
    {"typical", 20, 2000, 30, 30, 5.0, false},
    {"small-gene-high-recombination", 10, 1000, 10, 20, 50.0, false},
    {"heavy", 50, 10000, 30, 30, 50.0, false},
    {"very-heavy", 50, 10000, 30, 30, 200.0, false},
    {"many-sequences", 200, 5000, 30, 30, 10.0, false},
    {"many-variable-sites", 20, 50000, 1000, 1000, 1.0, false},
    {"limit", 500, 50000, 30, 30, 500.0, true},
};

}  // namespace halvorn
