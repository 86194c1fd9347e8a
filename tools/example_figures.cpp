// Runs the simulations for one input file and draws its sliding-window and
// null-distribution figures, for the README's pictures and for looking at
// the figures while they are developed.
//
//   halvorn_example_figures INPUT OUT_PREFIX [--n N] [--length L] [--reps K]
//       [--seed S] [--window W]... [--recomb R]... [--dpi D] [--format svg|png|pdf]
//
// writes OUT_PREFIX_sliding_window.<format> and
// OUT_PREFIX_null_distribution.<format>. The defaults are those of the
// bundled example: n = 12, length 2400, recombination 0 and 10, 1000
// replicates, seed 1, window 12, PNG at 300 dpi. The replicates are simulated
// and counted exactly as a run does.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "figure/figure_data.h"
#include "figure/figure_files.h"
#include "observed/input_reader.h"
#include "observed/observed_statistics.h"
#include "significance/results_report.h"
#include "significance/run_results.h"
#include "significance/tail_counts.h"
#include "sim/divergence_time.h"
#include "sim/simulation_engines.h"
#include "statistics/heterogeneity_statistics.h"

namespace {

using halvorn::LongInt;

// Both lists start empty so that ParseOptions can tell "not given" from "given"; their defaults
// are filled in there.
struct Options {
  std::string input;
  std::string prefix;
  int n = 12;
  long length = 2400;
  long reps = 1000;
  std::uint32_t seed = 1;
  std::vector<int> windows;
  std::vector<double> recombs;
  double dpi = halvorn::kPngDotsPerInch;
  std::string format = "png";
};

// Takes the two positional arguments, then reads key and value in steps of two from argv[3]. A
// repeated scalar key keeps its last value, while each --window or --recomb adds one to its list.
// Text that is not a number makes std::stoi and its kin throw, which ends in main's handler.
Options ParseOptions(int argc, char** argv) {
  if (argc < 3) throw std::invalid_argument("usage: halvorn_example_figures INPUT OUT_PREFIX [--key value]...");
  Options options;
  options.input = argv[1];
  options.prefix = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--n") {
      options.n = std::stoi(value);
    } else if (key == "--length") {
      options.length = std::stol(value);
    } else if (key == "--reps") {
      options.reps = std::stol(value);
    } else if (key == "--seed") {
      options.seed = static_cast<std::uint32_t>(std::stoul(value));
    } else if (key == "--window") {
      options.windows.push_back(std::stoi(value));
    } else if (key == "--recomb") {
      options.recombs.push_back(std::stod(value));
    } else if (key == "--dpi") {
      options.dpi = std::stod(value);
    } else if (key == "--format") {
      options.format = value;
    } else {
      throw std::invalid_argument("unknown option " + key);
    }
  }
  // Filled in only after the loop, so given values replace the defaults: "--recomb 5" alone yields
  // {5}, not {0, 10, 5}.
  if (options.windows.empty()) options.windows = {12};
  if (options.recombs.empty()) options.recombs = {0.0, 10.0};
  return options;
}

// Measures the observed data first, because the simulation setup, the window range and the tail
// counts all depend on it; the report and figures come last, from the filled histograms and
// counts.
int Run(const Options& options) {
  std::ifstream file(options.input, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + options.input);
  halvorn::ObservedData observed = halvorn::ReadInputFile(file, options.input);
  const halvorn::ObservedStatistics stats = halvorn::ComputeObservedStatistics(observed);

  halvorn::RunParameters params;
  params.IngroupName = "ingroup";
  params.OutgroupName = "outgroup";
  params.NumSequences = static_cast<halvorn::SmallInt>(options.n);
  params.NumSites = static_cast<LongInt>(options.length);
  params.NumRecomb = static_cast<halvorn::SmallInt>(options.recombs.size());
  // Parameters are numbered from 1: with the defaults, RecombArray[1] is 0 and RecombArray[2] is
  // 10. The same r picks the tail counts and the histogram row below.
  for (std::size_t r = 0; r < options.recombs.size(); ++r) params.RecombArray[r + 1] = options.recombs[r];
  params.NumReps = static_cast<LongInt>(options.reps);

  // The replicates of a run, counted as the run counts them.
  auto engine = halvorn::MakeSimulator(halvorn::EngineChoice::kFast);
  const double divergence = halvorn::EstimateDivergenceTime(params.NumSequences, observed.NumPoly, observed.NumFixed);
  // Once is enough for all parameters, since the recombination value is not part of the setup but
  // is passed with each replicate.
  engine->Prepare({params.NumSequences, params.NumSites, observed.NumPoly, observed.NumFixed, divergence});
  halvorn::HeterogeneityStatistics calculator;
  // The replicates are scanned over the observed data's own window sizes; with another range their
  // maximum G would not be comparable with the observed one.
  calculator.Prepare(observed.NumPoly, observed.NumFixed, observed.NumVarSites, stats.MinWindowSize,
                     stats.MaxWindowSize);
  // One stream serves all parameters in turn: with the defaults, the first replicate at
  // recombination 10 continues where the 1000th at 0 stopped. Changing --reps or the order of
  // --recomb therefore changes later parameters' replicates even under the same seed.
  halvorn::RandomStream random(options.seed);
  halvorn::TailCounts counts;
  auto results = std::make_unique<halvorn::RunResults>();
  for (int r = 1; r <= params.NumRecomb; ++r) {
    // Must come before the parameter's first replicate. The null figure reads the tail counts
    // after the whole loop, so counts is declared outside it.
    counts.Reset(r);
    for (LongInt k = 1; k <= params.NumReps; ++k) {
      engine->SimulateReplicate(params.RecombArray[static_cast<std::size_t>(r)], random);
      const halvorn::HeterogeneityResult sim = calculator.Compute(engine->SitePoly());
      // The four statistics are matched by position, so their order in the braces matters.
      halvorn::CountReplicate({sim.MaxG, sim.MaxAverageG, sim.NumRuns, sim.KS}, stats, r, counts,
                              results->MaxGCountArray[static_cast<std::size_t>(r)]);
    }
  }
  // The report writer needs a console and an output file. The console gets an empty input and a
  // string to write to, and the file's copy is thrown away.
  std::istringstream noAnswers;
  std::ostringstream report;
  halvorn::Console console(noAnswers, report, false);
  halvorn::OutputFile discard;
  discard.Create("/dev/null");
  halvorn::WriteCriticalValues(params, stats, *results, console, discard);
  std::printf("%s\n", report.str().c_str());

  // One entry per --window, in the order given; all go to the writer in a single call, which
  // returns the paths to print.
  std::vector<halvorn::SlidingWindowFigureData> figures;
  for (const int w : options.windows) {
    figures.push_back(halvorn::MakeSlidingWindowFigureData(observed, stats, *results, params, params.NumReps,
                                                           options.seed, static_cast<halvorn::SmallInt>(w)));
  }
  const halvorn::FigureFileOptions fileOptions{options.dpi};
  for (const std::string& path :
       halvorn::WriteSlidingWindowFigures(options.prefix + "_sliding_window." + options.format, figures, fileOptions)) {
    std::printf("wrote %s\n", path.c_str());
  }
  // The format travels only as the file name's extension: prefix "out" with the defaults gives
  // "out_null_distribution.png".
  const std::string nullPath = options.prefix + "_null_distribution." + options.format;
  halvorn::WriteNullFigure(nullPath,
                           halvorn::MakeNullFigureData(observed, stats, *results, params, counts.MaxGTailCount,
                                                       params.NumReps, options.seed),
                           fileOptions);
  std::printf("wrote %s\n", nullPath.c_str());
  return 0;
}

}  // namespace

// Parsing happens inside the try, so a usage error also ends as a message on stderr and status 1.
// Figures written before a later failure stay on disk.
int main(int argc, char** argv) {
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "halvorn_example_figures: %s\n", error.what());
    return 1;
  }
}
