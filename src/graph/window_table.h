// The numbers of the windows of one size along the observed sites, their
// P-values from the latest run's histogram of the largest G, and the tables
// saved to the output file.
//
// Window s (1 <= s <= NumVarSites + 1 - w) holds the consecutive sites s to
// s + w - 1. Its midpoint and share of polymorphisms are held as 32-bit reals,
// as the saved table writes them; its G-value is WindowG in extended
// precision. A P-value exists only when the run named a histogram row
// (MaxGRecombIndex from 1 to 20); otherwise the tables show "-" in its place.
#pragma once

#include <optional>
#include <string>

#include "common/numeric_types.h"
#include "common/output_file.h"
#include "observed/observed_data.h"
#include "significance/run_results.h"

namespace halvorn {

struct WindowNumbers {
  LongInt number = 0;      // s, the index of its first site
  LongInt start = 0;       // position of its first site
  float midpoint = 0.0f;   // (start + end) / 2
  LongInt end = 0;         // position of its last site
  SmallInt polyCount = 0;  // a, the polymorphisms among its w sites
  float propPoly = 0.0f;   // a / w
  long double gValue = 0.0L;
};

// The numbers of window s of w sites.
WindowNumbers MakeWindowNumbers(const ObservedData& observed, SmallInt w, LongInt s);

// Whether the run named a histogram row to take P-values from.
bool NamesHistogramRow(const RunResults& results);

// The share of the replicates of the run's critical parameter whose largest
// G lies in a higher 0.1-wide bin than g: 1 - C / numReps, where C sums bins
// 0 to k and k = 10 g rounded, at most 1000 (a k below 0 sums no bin: P = 1).
// nullopt when MaxGRecombIndex names no histogram row.
std::optional<long double> WindowPValue(long double g, const RunResults& results, LongInt numReps);

// A P-value in its field of 10 with 6 decimals, or "-" there when there is none.
std::string PValueField(std::optional<long double> pValue);

// One saved window line: five fields, or seven with withGValue.
std::string WindowLine(const WindowNumbers& window, bool withGValue, std::optional<long double> pValue);

// One line of the table of all possible values: a / w, WindowG(a, w) and its P-value.
std::string AllPossibleValuesLine(SmallInt a, SmallInt w, const ObservedData& observed, const RunResults& results,
                                  LongInt numReps);

// The heading of a saved graph, up to its head line; withGValue says whether
// the window lines carry G- and P-values or the short form explains why not.
void WriteSavedHeading(OutputFile& output, SmallInt w, bool withGValue);

// The table of all possible values, with its heading, for a from 0 to w.
void WriteAllPossibleValues(OutputFile& output, SmallInt w, const ObservedData& observed, const RunResults& results,
                            LongInt numReps);

}  // namespace halvorn
