// The observed report: the observed statistics as lines of the output file
// (nothing goes to the console).
//
// Two lines with the number of runs and the Kolmogorov-Smirnov statistic;
// when the window G-tests were done, the sizes and values of the largest
// average G and the largest G between empty lines; then an empty line; and
// when they were not done, a line naming the rarer class and its count.
#pragma once

#include "common/output_file.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"

namespace halvorn {

void WriteObservedReport(const ObservedData& data, const ObservedStatistics& statistics, OutputFile& out);

}  // namespace halvorn
