/*
 * Computes the figures of a single window and formats them as fixed-width lines for the output
 * file. MakeWindowNumbers reads the sites, WindowPValue looks the resulting G up in the run's
 * histogram, and the line functions put both into fields. The second table needs no sites: it goes
 * through the possible counts instead, using the same G and P-value functions, so a window and its
 * entry there agree.
 */
#include "graph/window_table.h"

#include <cstddef>

#include "common/field_format.h"
#include "common/run_parameters.h"
#include "statistics/g_statistic.h"

namespace halvorn {
namespace {

constexpr long long kHighestBin = kHistogramBins - 1;

}  // namespace

WindowNumbers MakeWindowNumbers(const ObservedData& observed, SmallInt w, LongInt s) {
  SmallInt a = 0;
  // Site indexes start at 1, so s must be at least 1 and s + w - 1 at most NumVarSites. With s = 4
  // and w = 3, sites 4, 5 and 6 are counted.
  for (LongInt site = s; site < s + w; ++site) {
    if (observed.MyRealPoly[static_cast<std::size_t>(site)] == 'P') ++a;
  }
  WindowNumbers window;
  window.number = s;
  window.start = observed.MySiteNumber[static_cast<std::size_t>(s)];
  window.end = observed.MySiteNumber[static_cast<std::size_t>(s + w - 1)];
  const long long sum = static_cast<long long>(window.start) + window.end;
  window.midpoint = static_cast<float>(static_cast<long double>(sum) / 2.0L);
  window.polyCount = a;
  window.propPoly = static_cast<float>(static_cast<long double>(a) / static_cast<long double>(w));
  window.gValue = WindowG(a, w, observed.NumPoly, observed.NumFixed);
  return window;
}

bool NamesHistogramRow(const RunResults& results) {
  return results.MaxGRecombIndex >= 1 && results.MaxGRecombIndex <= kMaxRecomb;
}

std::optional<long double> WindowPValue(long double g, const RunResults& results, LongInt numReps) {
  if (!NamesHistogramRow(results)) return std::nullopt;
  // MaxGRecombIndex is used as an index only after NamesHistogramRow has accepted it.
  const MaxGHistogram& bins = results.MaxGCountArray[static_cast<std::size_t>(results.MaxGRecombIndex)];
  // A G of 2.34 gives 23.4 and so bin 23. If bins 0 to 23 hold 990 of 1000 replicates, the P-value
  // is 0.01.
  long long k = RoundHalfEven(10.0L * g);
  // A very large G shares the last bin; without this limit the sum would read past the row's end.
  if (k > kHighestBin) k = kHighestBin;
  long long count = 0;
  for (long long b = 0; b <= k; ++b) count += bins[static_cast<std::size_t>(b)];
  return 1.0L - static_cast<long double>(count) / static_cast<long double>(numReps);
}

// The dash is given the same width of 10, so a line without a P-value keeps its columns.
std::string PValueField(std::optional<long double> pValue) {
  return pValue ? Real80Field(*pValue, 10, 6) : TextField("-", 10);
}

std::string WindowLine(const WindowNumbers& window, bool withGValue, std::optional<long double> pValue) {
  std::string line = IntField(window.number, 4);
  line += IntField(window.start, 9);
  line += Real32Field(window.midpoint, 10, 1);
  line += IntField(window.end, 8);
  line += Real32Field(window.propPoly, 9, 3);
  if (withGValue) {
    line += Real80Field(window.gValue, 12, 3);
    line += PValueField(pValue);
  }
  return line;
}

std::string AllPossibleValuesLine(SmallInt a, SmallInt w, const ObservedData& observed, const RunResults& results,
                                  LongInt numReps) {
  const long double g = WindowG(a, w, observed.NumPoly, observed.NumFixed);
  std::string line = Real80Field(static_cast<long double>(a) / static_cast<long double>(w), 7, 3);
  line += "  ";
  line += Real80Field(g, 10, 3);
  line += "   ";
  line += PValueField(WindowPValue(g, results, numReps));
  return line;
}

void WriteSavedHeading(OutputFile& output, SmallInt w, bool withGValue) {
  output.WriteLine();
  output.WriteLine();
  output.WriteLine("===========Sliding window of " + IntField(w, 3) + " variable sites.========");
  output.WriteLine();
  if (withGValue) {
    output.WriteLine("        Start  Midpoint    End  prop. poly.   G-value   P-value");
  } else {
    output.WriteLine("Your graph window size is too small for me to calculate G-values.");
    output.WriteLine();
    output.WriteLine("        Start  Midpoint    End  prop. poly. ");
  }
}

void WriteAllPossibleValues(OutputFile& output, SmallInt w, const ObservedData& observed, const RunResults& results,
                            LongInt numReps) {
  output.WriteLine();
  output.WriteLine();
  output.WriteLine("All possible G-values and P-values for a window of " + IntField(w, 3) + " variable sites.");
  output.WriteLine();
  output.WriteLine("prop. poly.   G-value   P-value");
  // With w and the totals fixed, G depends on the count alone, so w + 1 lines cover whatever a
  // window of this size can hold: 6 lines for w = 5.
  for (SmallInt a = 0; a <= w; ++a) output.WriteLine(AllPossibleValuesLine(a, w, observed, results, numReps));
}

}  // namespace halvorn
