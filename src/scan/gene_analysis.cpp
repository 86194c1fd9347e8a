#include "scan/gene_analysis.h"

#include <sstream>

#include "alignment/alignment_sites.h"
#include "common/random_stream.h"
#include "scan/gene_seed.h"
#include "significance/run_settings.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

void Skip(GeneOutcome& outcome, std::string reason, std::string detail) {
  outcome.skipped = std::move(reason);
  outcome.skipDetail = std::move(detail);
}

// The reason a classified gene cannot be tested, if any; fills the parameters' R otherwise.
bool CheckTestable(const SiteClassification& c, const ScanSettings& settings, GeneOutcome& outcome,
                   std::vector<double>& recombination) {
  const GeneLimits& limits = settings.limits;
  const LongInt variable = c.polymorphisms + c.fixedDifferences;
  if (c.polymorphisms == 0) {
    Skip(outcome, "no polymorphism", "the ingroup has one base in every complete column");
  } else if (c.fixedDifferences == 0) {
    Skip(outcome, "no fixed difference", "no complete column has one base in the ingroup and another in the outgroup");
  } else if (c.completeColumns < limits.minLength) {
    Skip(outcome, "too short",
         std::to_string(c.completeColumns) + " complete columns; a run takes at least " +
             std::to_string(limits.minLength));
  } else if (c.completeColumns > limits.maxLength) {
    Skip(outcome, "too long",
         std::to_string(c.completeColumns) + " complete columns; a run takes at most " +
             std::to_string(limits.maxLength));
  } else if (variable > limits.maxVariableSites) {
    Skip(outcome, "too many variable sites",
         std::to_string(variable) + " variable sites; a run takes at most " + std::to_string(limits.maxVariableSites));
  }
  if (!outcome.Tested()) return false;
  if (settings.recombinationPerSite) {
    const auto value = static_cast<double>(static_cast<long double>(*settings.recombinationPerSite) *
                                           static_cast<long double>(c.completeColumns));
    if (value > limits.maxRecombination) {
      std::ostringstream detail;
      detail << "the per-site rate times " << c.completeColumns << " complete columns is " << value
             << ", above the largest parameter " << limits.maxRecombination;
      Skip(outcome, "recombination out of range", detail.str());
      return false;
    }
    recombination = {value};
  } else {
    recombination = settings.recombination;
  }
  return true;
}

}  // namespace

std::optional<GeneCounts> TestableGeneCounts(const GeneSites& sites, const ScanSettings& settings) {
  if (!sites.classification) return std::nullopt;
  const SiteClassification& c = *sites.classification;
  GeneOutcome outcome;
  std::vector<double> recombination;
  if (!CheckTestable(c, settings, outcome, recombination)) return std::nullopt;
  return GeneCounts{static_cast<SmallInt>(c.ingroupNames.size()), c.polymorphisms, c.fixedDifferences};
}

GeneRun AnalyseGene(std::size_t index, const GeneSites& sites, const ScanSettings& settings, RunObserver& observer) {
  GeneRun run;
  GeneOutcome& outcome = run.outcome;
  outcome.index = index;
  outcome.gene = sites.entry.name;
  outcome.source = sites.entry.source;
  outcome.locus = sites.entry.locus;
  outcome.seed = GeneSeed(settings.seed, sites.entry.name);
  outcome.replicates = settings.replicates;
  outcome.selectedOutgroup = sites.outgroupName;
  outcome.selectedIngroup = sites.ingroupCount;
  outcome.exceedances = settings.exceedances;
  if (!sites.classification) {
    Skip(outcome, sites.skipped, sites.skipDetail);
    return run;
  }
  const SiteClassification& c = *sites.classification;
  outcome.classified = true;
  outcome.sequences = static_cast<LongInt>(c.ingroupNames.size());
  static_cast<ColumnCounts&>(outcome) = c;
  std::vector<double> recombination;
  if (!CheckTestable(c, settings, outcome, recombination)) return run;

  const ObservedData observed = ObservedSites(sites.entry.name, c.sites);
  const ObservedStatistics statistics = ComputeObservedStatistics(observed);
  RunParameters p;
  p.IngroupName = "ingroup";
  p.OutgroupName = "outgroup";
  p.NumSequences = static_cast<SmallInt>(outcome.sequences);
  p.NumSites = outcome.completeColumns;
  p.NumRecomb = static_cast<SmallInt>(recombination.size());
  for (std::size_t r = 0; r < recombination.size(); ++r) p.RecombArray[r + 1] = recombination[r];
  p.NumReps = settings.replicates;

  RandomStream random(outcome.seed);
  const std::unique_ptr<ReplicateSimulator> simulator = MakeFastSimulator();
  const auto histograms = std::make_unique<RunResults>();
  // One thread and the one stream: the scan spreads its genes over the workers.
  RunSettings runSettings;
  runSettings.seed = outcome.seed;
  runSettings.model = settings.model;
  runSettings.divergenceTime = settings.divergenceTime;
  runSettings.exceedances = settings.exceedances;
  if (settings.demography) runSettings.history = {settings.demography, &settings.demography->history};
  const SignificanceOutcome significance =
      RunSignificance(p, observed, statistics, *simulator, random, *histograms, observer, runSettings);
  if (!significance.finished) {
    run.finished = false;
    return run;
  }
  run.result = MakeGeneResult(p, observed, statistics, significance.counts, *histograms, outcome.seed,
                              StreamMode::kOneStream, settings.exceedances);

  const ObservedStatistics& s = statistics;
  const bool g = s.GTestsDone();
  if (g) outcome.observed[TestIndex(HeterogeneityTest::kMaxG)] = static_cast<double>(s.MaxGReal);
  outcome.observed[TestIndex(HeterogeneityTest::kRuns)] = static_cast<double>(s.NumRunsReal);
  outcome.observed[TestIndex(HeterogeneityTest::kKs)] = static_cast<double>(s.KSReal);
  if (g) outcome.observed[TestIndex(HeterogeneityTest::kAvgG)] = static_cast<double>(s.MaxAverageGReal);
  outcome.parameters = ScanParameters(*run.result);
  return run;
}

std::vector<ParameterOutcome> ScanParameters(const GeneResult& result) {
  const bool g = result.statistics.GTestsDone();
  std::vector<ParameterOutcome> parameters;
  for (const ParameterResult& p : result.parameters) {
    ParameterOutcome parameter;
    parameter.recombination = p.recombination;
    for (const HeterogeneityTest test : kTests) {
      if (IsGTest(test) && !g) continue;
      parameter.k[TestIndex(test)] = p.Tail(test);
      if (result.exceedances > 0) parameter.b[TestIndex(test)] = p.Used(test);
    }
    parameters.push_back(parameter);
  }
  return parameters;
}

}  // namespace halvorn
