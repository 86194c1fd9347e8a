/*
 * Lays out one run's results as text for the report file and the console. The header block goes to
 * the file before the run; the results rows come after it, so in the file they continue under the
 * heading and observed row written earlier. The console gets its summary only once the run is
 * over. The last step also stores the overall critical value and its parameter in the run results.
 */
#include "significance/results_report.h"

#include "common/field_format.h"

namespace halvorn {
namespace {

constexpr const char* kFileColumnHead = "Recomb.    max G >=    runs <=      K-S >=    avg. G >=";
constexpr const char* kScreenColumnHead = "Recomb.    max G >=    runs <=      K-S >=     avg. G >=";
// Twelve characters, the width Proportion asks for, so a dashed G column leaves the others in
// place.
constexpr const char* kDashField = "    ------  ";

// Dividing as long double keeps the fraction that integer division would drop: 37 of 1000 gives
// 0.0370. numReps must be above zero.
std::string Proportion(LongInt count, LongInt numReps) {
  return Real80Field(static_cast<long double>(count) / static_cast<long double>(numReps), 12, 4);
}

}  // namespace

std::array<std::string, 6> RunSettingsLines(const RunParameters& params, const ObservedData& observed) {
  return {
      "Number of sequences from " + params.IngroupName + ": " + IntField(params.NumSequences, 4),
      "Outgroup species: " + params.OutgroupName,
      "Length of " + observed.GeneName + ": " + IntField(params.NumSites, 5),
      "Number of polymorphisms: " + IntField(observed.NumPoly, 4),
      "Number of fixed differences: " + IntField(observed.NumFixed, 4),
      "Number of replicate simulations: " + IntField(params.NumReps, 5),
  };
}

std::string ObservedRow(const ObservedStatistics& stats) {
  std::string row = "parameter  ";
  if (stats.GTestsDone()) {
    row += Real80Field(stats.MaxGReal, 8, 4);
    row += IntField(stats.NumRunsReal, 8);
    row += "  ";
    row += Real80Field(stats.KSReal, 13, 6);
    row += Real80Field(stats.MaxAverageGReal, 11, 4);
  } else {
    row += " ------ ";
    row += IntField(stats.NumRunsReal, 8);
    row += Real80Field(stats.KSReal, 13, 6);
    row += "  -------  ";
  }
  return row;
}

void WriteHeaderBlock(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                      OutputFile& output) {
  output.WriteLine();
  for (const std::string& line : RunSettingsLines(params, observed)) output.WriteLine(line);
  output.WriteLine();
  output.WriteLine(kFileColumnHead);
  output.WriteLine(ObservedRow(stats));
}

void WriteScreenSummary(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                        Console& console) {
  console.WriteLine();
  for (const std::string& line : RunSettingsLines(params, observed)) console.WriteLine(line);
  console.WriteLine();
  console.WriteLine(kScreenColumnHead);
  console.WriteLine(ObservedRow(stats));
}

// The order of the fields must follow the headings: max G, runs, K-S, average G. Parameters count
// from 1, so element 0 of the arrays is not read.
void WriteResultsRows(const RunParameters& params, const ObservedStatistics& stats, const TailCounts& counts,
                      Console& console, OutputFile& output) {
  const bool gReported = stats.GTestsDone();
  for (int r = 1; r <= params.NumRecomb; ++r) {
    std::string row = Real64Field(params.RecombArray[static_cast<std::size_t>(r)], 6, 2);
    row += gReported ? Proportion(counts.MaxGTailCount[static_cast<std::size_t>(r)], params.NumReps) : kDashField;
    row += Proportion(counts.RunsTailCount[static_cast<std::size_t>(r)], params.NumReps);
    row += Proportion(counts.KSTailCount[static_cast<std::size_t>(r)], params.NumReps);
    row += gReported ? Proportion(counts.AvgGTailCount[static_cast<std::size_t>(r)], params.NumReps) : kDashField;
    output.WriteLine(row);
    console.WriteLine(row);
  }
  console.WriteLine();
  output.WriteLine();
}

// Adds up the bins from the lowest and returns the first ones where the cumulative share passes
// 95% and 99%. Both comparisons are strict: with 1000 replicates p95 needs a cumulative count of
// 951 and p99 one of 991. A share that is not passed leaves its bin at the default of
// CriticalBins.
CriticalBins FindCriticalBins(const MaxGHistogram& row, LongInt numReps) {
  CriticalBins bins;
  bool found95 = false;
  LongInt cumulative = 0;
  const long double n = static_cast<long double>(numReps);
  for (int b = 0; b < kHistogramBins; ++b) {
    cumulative += row[static_cast<std::size_t>(b)];
    const long double share = static_cast<long double>(cumulative) / n;
    // Without the flag, later bins would overwrite p95 until the 99% bin is found.
    if (!found95 && share > 0.95L) {
      bins.p95 = b;
      found95 = true;
    }
    if (share > 0.99L) {
      bins.p99 = b;
      return bins;
    }
  }
  return bins;
}

void WriteCriticalValues(const RunParameters& params, const ObservedStatistics& stats, RunResults& results,
                         Console& console, OutputFile& output) {
  const auto both = [&](const std::string& text) {
    console.Write(text);
    output.Write(text);
  };
  console.WriteLine("Recomb.       Maximum G critical values");
  console.Write("parameter         P<0.05    P<0.01");
  output.WriteLine("Recomb.       Maximum G critical values");
  output.Write("parameter         P<0.05    P<0.01");

  // Cleared first, so a run without G-tests keeps nothing from an earlier run.
  results.MaxGCritOverall = 0.0L;
  results.MaxGRecombIndex = 0;
  if (stats.GTestsDone()) {
    long double maxGCritRecomb = 0.0L;
    for (int r = 1; r <= params.NumRecomb; ++r) {
      // The heading has no line end yet, so each row starts by ending the line before it.
      both("\n");
      both(Real64Field(params.RecombArray[static_cast<std::size_t>(r)], 6, 2));
      const CriticalBins bins = FindCriticalBins(results.MaxGCountArray[static_cast<std::size_t>(r)], params.NumReps);
      both(std::string(11, ' ') + Real80Field(static_cast<long double>(bins.p95) / 10.0L, 6, 1));
      if (bins.p95 > maxGCritRecomb) maxGCritRecomb = bins.p95;
      both(std::string(4, ' ') + Real80Field(static_cast<long double>(bins.p99) / 10.0L, 6, 1));
      // Both values are still bin numbers. The running maximum only grows and the test is strict,
      // so a tie keeps the lower parameter: p95 bins 83, 97, 97 leave 97 with index 2, which the
      // division at the end turns into 9.7.
      if (maxGCritRecomb > results.MaxGCritOverall) {
        results.MaxGCritOverall = maxGCritRecomb;
        results.MaxGRecombIndex = static_cast<SmallInt>(r);
      }
    }
  }
  console.WriteLine();
  output.WriteLine();
  output.WriteLine();
  output.WriteLine();
  results.MaxGCritOverall /= 10.0L;
}

}  // namespace halvorn
