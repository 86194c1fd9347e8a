// Validation harness: runs Halvorn's own engine and statistics on one data
// set and prints what the validation scripts compare with their references.
//
//   halvorn_pvalues pvalues --flags PPFFP... --n N --sites L --recomb R
//                   --reps K --seed S [--engine fast|reference]
//                   [--null-model classic|coalescent] [--divergence T]
//                   [--demography FILE.yaml] [--exceedances H]
//                   [--outgroup-sequences M]
//     The observed statistics of the flag sequence, the divergence time, and
//     the tail counts of K replicates simulated with recombination parameter
//     R, counted by the run Halvorn itself ships (RunSignificance), under the
//     null model named (classic by default) and with the divergence time T
//     in 4N generations when given (else estimated from the flags). With a
//     Demes file (coalescent model) the sizes and the split are the file's,
//     its first two present-day demes the ingroup and the outgroup. With H
//     exceedances each test stops at its H-th replicate at least as extreme
//     (K the cap), and the replicates each test used are printed too. With
//     M outgroup sequences (coalescent model) the model simulates the whole
//     outgroup sample.
//
//   halvorn_pvalues weights --n N --sites L --recomb R --divergence T
//                   --reps K --seed S --at s1,s2,... [--engine ...]
//                   [--null-model classic|coalescent] [--demography FILE.yaml]
//     One line per genealogy: the polymorphism and fixed-difference weights
//     at the listed sites (every genealogy, also one whose total weight is 0).
//
// Output lines are "key=value" (pvalues) or a "sites=" header followed by
// whitespace-separated numbers (weights).
//
// A deliberate fault can be planted to show that validation catches it; it
// exists only in this harness and is chosen with HALVORN_VALIDATION_FAULT:
//   half-recomb   the engine is given half the recombination parameter;
//   fixed-weight  the fixed-difference weight of a site is taken as twice the
//                 join time, leaving out the last ingroup coalescence (the
//                 harness then places the variable sites itself with these
//                 weights);
//   window-range  the replicates' G statistics are computed over window sizes
//                 MinWindowSize + 1 to MaxWindowSize, one size short of the
//                 range the observed data were measured over.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "demography/demes_graph.h"
#include "demography/split_model.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "reference/reference_engine.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "significance/tail_counts.h"
#include "sim/divergence_time.h"
#include "sim/fast_engine.h"
#include "sim/reference_site_placement.h"
#include "sim/replicate_simulator.h"
#include "statistics/heterogeneity_statistics.h"

namespace {

using halvorn::LongInt;

enum class Fault { kNone, kHalfRecomb, kFixedWeight, kWindowRange };

Fault FaultFromEnvironment() {
  const char* value = std::getenv("HALVORN_VALIDATION_FAULT");
  if (value == nullptr || *value == '\0' || std::string_view(value) == "none") return Fault::kNone;
  if (std::string_view(value) == "half-recomb") return Fault::kHalfRecomb;
  if (std::string_view(value) == "fixed-weight") return Fault::kFixedWeight;
  if (std::string_view(value) == "window-range") return Fault::kWindowRange;
  throw std::invalid_argument("unknown HALVORN_VALIDATION_FAULT: " + std::string(value));
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kHalfRecomb:
      return "half-recomb";
    case Fault::kFixedWeight:
      return "fixed-weight";
    case Fault::kWindowRange:
      return "window-range";
    case Fault::kNone:
      break;
  }
  return "none";
}

class Arguments {
 public:
  Arguments(int argc, char** argv) {
    for (int i = 2; i < argc; i += 2) {
      const std::string key = argv[i];
      if (key.rfind("--", 0) != 0 || i + 1 >= argc) throw std::invalid_argument("expected --key value, got " + key);
      values_[key.substr(2)] = argv[i + 1];
    }
  }

  std::string Text(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) throw std::invalid_argument("missing --" + key);
    return it->second;
  }
  std::string Text(const std::string& key, const std::string& fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }
  long long Integer(const std::string& key) const { return std::stoll(Text(key)); }
  double Real(const std::string& key) const { return std::stod(Text(key)); }

 private:
  std::map<std::string, std::string> values_;
};

halvorn::NullModel ModelOf(const Arguments& args) {
  const std::optional<halvorn::NullModel> model = halvorn::ParseNullModel(args.Text("null-model", "classic"));
  if (!model) throw std::invalid_argument("--null-model is classic or coalescent");
  return *model;
}

// The sizes through time of --demography FILE (its first two present-day
// demes the ingroup and the outgroup), or none.
std::shared_ptr<const halvorn::SizeHistory> HistoryOf(const Arguments& args) {
  const std::string path = args.Text("demography", "");
  if (path.empty()) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot open " + path);
  std::ostringstream yaml;
  yaml << in.rdbuf();
  const halvorn::TwoSpeciesModel model =
      halvorn::ChooseTwoSpecies(halvorn::ReadDemesGraph(yaml.str()), std::nullopt, std::nullopt);
  return std::make_shared<const halvorn::SizeHistory>(model.history);
}

// Running totals of faulty weights built from a genealogy's records: the
// polymorphism weight as it should be, the fixed-difference weight as twice
// the join time.
template <typename Engine>
bool FaultyRunningTotals(const Engine& engine, LongInt numSites, std::vector<double>& poly,
                         std::vector<double>& fixed) {
  const auto polyTime = engine.SitePolyTime();
  const auto coalesceTime = engine.SiteCoalesceTime();
  const auto fixedTime = engine.SiteFixedTime();
  poly.assign(static_cast<std::size_t>(numSites) + 1, 0.0);
  fixed.assign(static_cast<std::size_t>(numSites) + 1, 0.0);
  for (std::size_t s = 1; s <= static_cast<std::size_t>(numSites); ++s) {
    poly[s] = poly[s - 1] + (polyTime[s] + coalesceTime[s]);
    fixed[s] = fixed[s - 1] + 2.0 * fixedTime[s];
  }
  return poly.back() > 0.0 && fixed.back() > 0.0;
}

// One replicate with the fixed-weight fault: genealogies until both totals
// are positive, then every variable site on a site drawn by its weight at a
// uniform position inside it, and the flags in order of position. Returns the
// number of genealogies simulated.
template <typename Engine>
long long FaultyReplicate(Engine& engine, const halvorn::SimulationSetup& setup, double recomb,
                          halvorn::RandomStream& random, std::vector<std::uint8_t>& flags) {
  std::vector<double> poly;
  std::vector<double> fixed;
  long long genealogies = 0;
  do {
    engine.SimulateGenealogy(recomb, random);
    ++genealogies;
  } while (!FaultyRunningTotals(engine, setup.NumSites, poly, fixed));
  std::vector<std::pair<double, std::uint8_t>> sites;
  const auto draw = [&](const std::vector<double>& totals, std::uint8_t flag) {
    const double x = static_cast<double>(random.Draw() * static_cast<long double>(totals.back()));
    const LongInt s = halvorn::FindWeightedSite(totals, x);
    sites.emplace_back(static_cast<double>(s) + static_cast<double>(random.Draw()), flag);
  };
  for (LongInt p = 0; p < setup.NumPoly; ++p) draw(poly, 1);
  for (LongInt p = 0; p < setup.NumFixed; ++p) draw(fixed, 0);
  std::stable_sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  flags.assign(1, 0);
  for (const auto& site : sites) flags.push_back(site.second);
  return genealogies;
}

// The engine as the run sees it, with the fixed-weight fault planted when
// asked, counting the genealogies each replicate needed.
template <typename Engine>
class HarnessEngine final : public halvorn::ReplicateSimulator {
 public:
  explicit HarnessEngine(Fault fault) : fault_(fault) {}

  void Prepare(const halvorn::SimulationSetup& setup) override {
    setup_ = setup;
    engine_.Prepare(setup);
  }
  void SimulateReplicate(double currentRecomb, halvorn::RandomStream& random) override {
    if (fault_ == Fault::kFixedWeight) {
      genealogies_ += FaultyReplicate(engine_, setup_, currentRecomb, random, faultyFlags_);
    } else {
      engine_.SimulateReplicate(currentRecomb, random);
      genealogies_ += engine_.LastReplicateGenealogies();
    }
  }
  std::span<const std::uint8_t> SitePoly() const override {
    return fault_ == Fault::kFixedWeight ? std::span<const std::uint8_t>(faultyFlags_) : engine_.SitePoly();
  }
  std::span<const double> SitePosition() const override { return engine_.SitePosition(); }

  long long Genealogies() const { return genealogies_; }
  const halvorn::SimulationSetup& Setup() const { return setup_; }

 private:
  Fault fault_;
  Engine engine_;
  halvorn::SimulationSetup setup_;
  std::vector<std::uint8_t> faultyFlags_;
  long long genealogies_ = 0;
};

// The tail counts of one parameter, counted by the very run Halvorn ships.
template <typename Engine>
int RunPValues(const Arguments& args, Fault fault) {
  const std::string text = args.Text("flags");
  const double recomb = args.Real("recomb");
  const long long reps = args.Integer("reps");

  const halvorn::ObservedData data = halvorn::ObservedDataFromPattern(text, 1, "validation");
  const halvorn::ObservedStatistics observed = halvorn::ComputeObservedStatistics(data);
  halvorn::ObservedStatistics replicateStatistics = observed;
  if (fault == Fault::kWindowRange) ++replicateStatistics.MinWindowSize;

  halvorn::RunParameters params;
  params.NumSequences = static_cast<halvorn::SmallInt>(args.Integer("n"));
  params.NumSites = static_cast<LongInt>(args.Integer("sites"));
  params.NumRecomb = 1;
  params.RecombArray[1] = fault == Fault::kHalfRecomb ? recomb / 2.0 : recomb;
  params.NumReps = static_cast<LongInt>(reps);

  halvorn::RunSettings settings;
  settings.model = ModelOf(args);
  if (!args.Text("divergence", "").empty()) settings.divergenceTime = args.Real("divergence");
  settings.history = HistoryOf(args);
  // Sequential stopping: each test stops at its H-th exceedance, --reps the cap.
  settings.exceedances = static_cast<LongInt>(std::stoll(args.Text("exceedances", "0")));
  // The whole outgroup sample: M outgroup lineages (coalescent model only).
  settings.outgroupSequences = static_cast<halvorn::SmallInt>(std::stoll(args.Text("outgroup-sequences", "1")));

  HarnessEngine<Engine> engine(fault);
  halvorn::RandomStream random(static_cast<std::uint32_t>(args.Integer("seed")));
  auto results = std::make_unique<halvorn::RunResults>();
  halvorn::RunObserver quiet;
  const halvorn::SignificanceOutcome outcome =
      halvorn::RunSignificance(params, data, replicateStatistics, engine, random, *results, quiet, settings);
  const halvorn::TailCounts& counts = outcome.counts;

  std::printf("fault=%s\n", FaultName(fault));
  std::printf("divergence_time=%.17g\n", engine.Setup().DivergenceTime);
  std::printf("num_poly=%" PRId32 "\nnum_fixed=%" PRId32 "\n", data.NumPoly, data.NumFixed);
  std::printf("min_window=%" PRId32 "\nmax_window=%" PRId32 "\n", observed.MinWindowSize, observed.MaxWindowSize);
  std::printf("observed_runs=%" PRId32 "\n", observed.NumRunsReal);
  std::printf("observed_KS=%.21Lg\n", observed.KSReal);
  std::printf("observed_maxG=%.21Lg\n", observed.MaxGReal);
  std::printf("observed_avgG=%.21Lg\n", observed.MaxAverageGReal);
  std::printf("reps=%lld\n", reps);
  std::printf("genealogies=%lld\n", engine.Genealogies());
  std::printf("count_maxG=%" PRId32 "\n", counts.MaxGTailCount[1]);
  std::printf("count_avgG=%" PRId32 "\n", counts.AvgGTailCount[1]);
  std::printf("count_runs=%" PRId32 "\n", counts.RunsTailCount[1]);
  std::printf("count_KS=%" PRId32 "\n", counts.KSTailCount[1]);
  if (settings.exceedances > 0) {
    std::printf("exceedances=%" PRId32 "\n", settings.exceedances);
    std::printf("used_maxG=%" PRId32 "\n", counts.MaxGUsed[1]);
    std::printf("used_avgG=%" PRId32 "\n", counts.AvgGUsed[1]);
    std::printf("used_runs=%" PRId32 "\n", counts.RunsUsed[1]);
    std::printf("used_KS=%" PRId32 "\n", counts.KSUsed[1]);
  }
  return 0;
}

template <typename Engine>
int RunWeights(const Arguments& args, Fault fault) {
  halvorn::SimulationSetup setup;
  setup.NumSequences = static_cast<halvorn::SmallInt>(args.Integer("n"));
  setup.NumSites = static_cast<LongInt>(args.Integer("sites"));
  setup.NumPoly = 1;
  setup.NumFixed = 1;
  setup.Model = ModelOf(args);
  setup.History = HistoryOf(args);
  setup.DivergenceTime = setup.History ? setup.History->splitTime : args.Real("divergence");
  const double recomb = args.Real("recomb");
  const long long reps = args.Integer("reps");
  const auto seed = static_cast<std::uint32_t>(args.Integer("seed"));

  std::vector<std::size_t> at;
  const std::string list = args.Text("at");
  for (std::size_t pos = 0; pos < list.size();) {
    const std::size_t comma = std::min(list.find(',', pos), list.size());
    const long long site = std::stoll(list.substr(pos, comma - pos));
    if (site < 1 || site > setup.NumSites) throw std::invalid_argument("site out of range in --at");
    at.push_back(static_cast<std::size_t>(site));
    pos = comma + 1;
  }

  Engine engine;
  engine.Prepare(setup);
  halvorn::RandomStream random(seed);
  const double engineRecomb = fault == Fault::kHalfRecomb ? recomb / 2.0 : recomb;
  std::vector<double> poly;
  std::vector<double> fixed;
  std::printf("fault=%s\nsites=%s\n", FaultName(fault), list.c_str());
  for (long long k = 0; k < reps; ++k) {
    engine.SimulateGenealogy(engineRecomb, random);
    std::span<const double> polyTotals;
    std::span<const double> fixedTotals;
    if (fault == Fault::kFixedWeight) {
      FaultyRunningTotals(engine, setup.NumSites, poly, fixed);
      polyTotals = poly;
      fixedTotals = fixed;
    } else {
      engine.ComputeSiteWeights();
      polyTotals = engine.SitePolyTime();
      fixedTotals = engine.SiteFixedTime();
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
      const std::size_t s = at[i];
      std::printf("%s%.17g %.17g", i == 0 ? "" : " ", polyTotals[s] - polyTotals[s - 1],
                  fixedTotals[s] - fixedTotals[s - 1]);
    }
    std::printf("\n");
  }
  return 0;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s pvalues|weights --key value ...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const Arguments args(argc, argv);
  const Fault fault = FaultFromEnvironment();
  const std::string engine = args.Text("engine", "fast");
  if (engine != "fast" && engine != "reference") throw std::invalid_argument("--engine is fast or reference");
  const bool fast = engine == "fast";
  if (mode == "pvalues") {
    return fast ? RunPValues<halvorn::FastEngine>(args, fault) : RunPValues<halvorn::ReferenceEngine>(args, fault);
  }
  if (mode == "weights") {
    return fast ? RunWeights<halvorn::FastEngine>(args, fault) : RunWeights<halvorn::ReferenceEngine>(args, fault);
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorn_pvalues: %s\n", e.what());
    return 2;
  }
}
