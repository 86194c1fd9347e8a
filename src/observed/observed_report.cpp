/*
 * Formats statistics that are already computed and writes them line by line to an OutputFile; it
 * computes nothing itself. GTestsDone() decides twice, so a report holds either the window results
 * or the line saying why there are none, never both.
 */
#include "observed/observed_report.h"

#include <string>

#include "common/field_format.h"

namespace halvorn {

void WriteObservedReport(const ObservedData& data, const ObservedStatistics& statistics, OutputFile& out) {
  out.WriteLine("There are " + IntField(statistics.NumRunsReal, 4) + " runs in your data on " + data.GeneName + ".");
  out.WriteLine("The Kolmogorov-Smirnov statistic is " + Real80Field(statistics.KSReal, 8, 6) + ". ");
  if (statistics.GTestsDone()) {
    const std::string averageSize = IntField(statistics.MaxAverageGWindowSize, 4);
    const std::string maxSize = IntField(statistics.MaxGWindowSize, 4);
    out.WriteLine();
    out.WriteLine("A window of " + averageSize + " variable sites produces the largest average sliding G value.");
    out.WriteLine("For a window size of " + averageSize + " the average sliding G value is " +
                  Real80Field(statistics.MaxAverageGReal, 8, 4) + ".");
    out.WriteLine();
    out.WriteLine("A window of " + maxSize + " variable sites produces the largest maximum sliding G value.");
    out.WriteLine("For a window size of " + maxSize + " the maximum sliding G value is " +
                  Real80Field(statistics.MaxGReal, 8, 4) + ".");
    out.WriteLine();
  }
  out.WriteLine();
  if (!statistics.GTestsDone()) {
    // Names the class with the smaller count. On a tie the polymorphisms are not fewer, so the
    // fixed differences are named: with 3 of each the line speaks of 3 fixed differences.
    if (data.NumFixed > data.NumPoly) {
      out.WriteLine("With only " + IntField(data.NumPoly, 2) +
                    " polymorphisms you cannot do the sliding window G-tests.");
    } else {
      out.WriteLine("With only " + IntField(data.NumFixed, 2) +
                    " fixed differences you cannot do the sliding window G-tests.");
    }
  }
}

}  // namespace halvorn
