/*
 * Turns a run's settings, observed values and results into fixed-width text for the report file
 * and the screen. The settings lines and the observed row are built once as strings and shared by
 * the file header and the screen summary. The result rows carry no column head of their own, so
 * they must follow that header in the file and that summary on the screen. Whether G-tests were
 * done decides between numbers and dashes throughout.
 */
#include "report/results_report.h"

#include "common/field_format.h"
#include "common/numeric_types.h"
#include "common/stop_source.h"
#include "results/critical_values.h"
#include "significance/heterogeneity_test.h"

namespace halvorn {
namespace {

// The two heads differ by one space before the last column, so they cannot be merged without
// changing one of the outputs.
constexpr const char* kFileColumnHead = "Recomb.    max G >=    runs <=      K-S >=    avg. G >=";
constexpr const char* kScreenColumnHead = "Recomb.    max G >=    runs <=      K-S >=     avg. G >=";
// Twelve characters wide, like the field from Proportion, so the columns after it stay in line.
constexpr const char* kDashField = "    ------  ";

// Both counts are converted before dividing, since integer division would turn every share below 1
// into 0. A count of 37 in 1000 gives 0.0370.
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

// Without G-tests only the two G values become dashes; the runs and K-S statistics are still
// shown.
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

void WriteResultsRows(const GeneResult& result, Console& console, OutputFile& output) {
  const bool gReported = result.statistics.GTestsDone();
  // A positive exceedance target is what marks a run with sequential stopping; with 0, every test
  // is divided by the full NumReps.
  const bool adaptive = result.exceedances > 0;
  const LongInt numReps = result.settings.NumReps;
  // Each test's share of its own replicates: with sequential stopping a test
  // that stopped at H shows H / L, its P-value.
  const auto share = [&](const ParameterResult& p, HeterogeneityTest test) {
    // The divisor can differ between tests in the same row. A test with a tail of 20 after 160
    // replicates shows 0.1250; dividing by a cap of 10000 would show 0.0020.
    return Proportion(p.Tail(test), adaptive ? p.Used(test) : numReps);
  };
  for (const ParameterResult& p : result.parameters) {
    std::string row = Real64Field(p.recombination, 6, 2);
    row += gReported ? share(p, HeterogeneityTest::kMaxG) : kDashField;
    row += share(p, HeterogeneityTest::kRuns);
    row += share(p, HeterogeneityTest::kKs);
    row += gReported ? share(p, HeterogeneityTest::kAvgG) : kDashField;
    output.WriteLine(row);
    console.WriteLine(row);
  }
  console.WriteLine();
  output.WriteLine();
  if (adaptive) {
    for (const std::string& line : ReplicatesUsedLines(result)) {
      output.WriteLine(line);
      console.WriteLine(line);
    }
    console.WriteLine();
    output.WriteLine();
  }
}

// The title, the head, then one row per entry in result.parameters, so a run stopped early lists
// fewer rows. WriteResultsRows asks for these lines only when stopping is sequential.
std::vector<std::string> ReplicatesUsedLines(const GeneResult& result) {
  const bool gReported = result.statistics.GTestsDone();
  std::vector<std::string> lines = {"Replicates used (adaptive: a test stops once " +
                                        std::to_string(result.exceedances) +
                                        " of its replicates are at least as extreme as the data, at most " +
                                        std::to_string(result.settings.NumReps) + ")",
                                    "Recomb.       max G        runs         K-S      avg. G"};
  for (const ParameterResult& p : result.parameters) {
    const auto used = [&p](HeterogeneityTest test) { return IntField(p.Used(test), 12); };
    std::string row = Real64Field(p.recombination, 6, 2);
    // The dashes fill the same 12 characters as the number they replace.
    row += gReported ? used(HeterogeneityTest::kMaxG) : "       -----";
    row += used(HeterogeneityTest::kRuns);
    row += used(HeterogeneityTest::kKs);
    row += gReported ? used(HeterogeneityTest::kAvgG) : "       -----";
    lines.push_back(row);
  }
  return lines;
}

void WriteCriticalValues(const GeneResult& result, Console& console, OutputFile& output) {
  const auto both = [&](const std::string& text) {
    console.Write(text);
    output.Write(text);
  };
  console.WriteLine("Recomb.       Maximum G critical values");
  // Written without a line end because each row below begins with its own newline. The WriteLine
  // calls after the loop end the last row, or this head when there are no rows.
  console.Write("parameter         P<0.05    P<0.01");
  output.WriteLine("Recomb.       Maximum G critical values");
  output.Write("parameter         P<0.05    P<0.01");
  if (result.statistics.GTestsDone()) {
    for (const ParameterResult& p : result.parameters) {
      both("\n");
      both(Real64Field(p.recombination, 6, 2));
      // Bins are tenths of a G unit, so bin 127 prints as 12.7.
      both(std::string(11, ' ') + Real80Field(static_cast<long double>(p.critical.p95) / 10.0L, 6, 1));
      both(std::string(4, ' ') + Real80Field(static_cast<long double>(p.critical.p99) / 10.0L, 6, 1));
    }
  }
  console.WriteLine();
  // The first call ends the open line and the other two leave two blank lines in the file; the
  // screen gets only the line end.
  output.WriteLine();
  output.WriteLine();
  output.WriteLine();
}

// Meant for a stopped result, which WriteRunSection checks first. The number of finished
// parameters is the size of result.parameters, set against the NumRecomb requested.
std::string RunStoppedLine(const GeneResult& result) {
  const int signal = result.stopped ? result.stopped->signalNumber : 0;
  return "Run stopped after recombination parameter " + std::to_string(result.parameters.size()) + " of " +
         std::to_string(result.settings.NumRecomb) + ": interrupted by " + StopSignalName(signal) + ".";
}

}  // namespace halvorn
