/*
 * Runs the heterogeneity tests on one gene of a scan, either in one go (AnalyseGene) or up to a
 * target number of replicates per call (AnalyseGeneRound). Both start with PrepareGene, which
 * describes the gene in the outcome and then either returns the run's inputs or leaves a reason
 * for skipping. TestableGeneCounts applies the same CheckTestable without running anything.
 * Progress between rounds lives in the caller's GeneRounds, so the same object must come back with
 * the same gene. A run that is interrupted returns with `finished` false and without test results.
 */
#include "scan/gene_analysis.h"

#include <sstream>

#include "alignment/alignment_sites.h"
#include "common/random_stream.h"
#include "scan/gene_seed.h"
#include "significance/run_settings.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

// CheckTestable sees the effect of this call through outcome.Tested(), so a skip needs no separate
// flag.
void Skip(GeneOutcome& outcome, std::string reason, std::string detail) {
  outcome.skipped = std::move(reason);
  outcome.skipDetail = std::move(detail);
}

// The reason a classified gene cannot be tested, if any; fills the parameters' R otherwise.
bool CheckTestable(const SiteClassification& c, const ScanSettings& settings, GeneOutcome& outcome,
                   std::vector<double>& recombination) {
  const GeneLimits& limits = settings.limits;
  const LongInt variable = c.polymorphisms + c.fixedDifferences;
  // The first condition that holds gives the reason, so a gene with neither polymorphisms nor
  // fixed differences is reported as having no polymorphism. Both counts must be above zero for a
  // gene to pass.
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
  // The chain above only records a reason; this is where it ends the check. `outcome` must
  // therefore arrive without a skip reason of its own.
  if (!outcome.Tested()) return false;
  // A per-site rate replaces the scan's list by a single value scaled to the gene: 0.01 per site
  // over 500 complete columns gives R = 5. The product depends on the gene's length, so its upper
  // limit can only be checked here, gene by gene.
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
    // The same list serves every gene, and its values are not compared with the limit here.
    recombination = settings.recombination;
  }
  return true;
}

// The outgroup lineages the model simulates: the whole sample's size, or 1.
SmallInt OutgroupLineages(const AlignmentCounts& c) {
  return c.outgroupNames.empty() ? SmallInt{1} : static_cast<SmallInt>(c.outgroupNames.size());
}

}  // namespace

// The outcome and the recombination values are scratch space, used only for the verdict. Sharing
// CheckTestable with PrepareGene keeps the genes counted here the same as the genes that are run
// under the same settings.
std::optional<GeneCounts> TestableGeneCounts(const GeneSites& sites, const ScanSettings& settings) {
  if (!sites.classification) return std::nullopt;
  const SiteClassification& c = *sites.classification;
  GeneOutcome outcome;
  std::vector<double> recombination;
  if (!CheckTestable(c, settings, outcome, recombination)) return std::nullopt;
  return GeneCounts{static_cast<SmallInt>(c.ingroupNames.size()), c.polymorphisms, c.fixedDifferences,
                    OutgroupLineages(c)};
}

namespace {

// What a tested gene's run takes: the data, its statistics, the run's
// parameters and settings.
struct GeneRunInputs {
  ObservedData observed;
  ObservedStatistics statistics;
  RunParameters parameters;
  RunSettings settings;
};

// Fills the row's description of gene `sites` and, when it can be tested,
// returns what its run takes.
std::optional<GeneRunInputs> PrepareGene(std::size_t index, const GeneSites& sites, const ScanSettings& settings,
                                         GeneOutcome& outcome) {
  // Everything up to the first check is filled for skipped genes too, so their rows still carry
  // name, source, seed and selection.
  outcome.index = index;
  outcome.gene = sites.entry.name;
  outcome.source = sites.entry.source;
  outcome.locus = sites.entry.locus;
  // Derived from the scan's seed and the gene's name, not from `index`, so changing the order of
  // the genes leaves each one's seed as it was. Genes that share a name share a seed.
  outcome.seed = GeneSeed(settings.seed, sites.entry.name);
  outcome.replicates = settings.replicates;
  outcome.selectedOutgroup = sites.outgroupName;
  outcome.selectedIngroup = sites.ingroupCount;
  outcome.exceedances = settings.exceedances;
  // The gene source could not classify this gene, so its own reason is passed on.
  if (!sites.classification) {
    Skip(outcome, sites.skipped, sites.skipDetail);
    return std::nullopt;
  }
  const SiteClassification& c = *sites.classification;
  outcome.classified = true;
  outcome.sequences = static_cast<LongInt>(c.ingroupNames.size());
  // Assigns only the ColumnCounts part of the outcome; the members set above keep their values.
  // NumSites below reads completeColumns from it.
  static_cast<ColumnCounts&>(outcome) = c;
  outcome.outgroupSequences = static_cast<LongInt>(c.outgroupNames.size());
  std::vector<double> recombination;
  if (!CheckTestable(c, settings, outcome, recombination)) return std::nullopt;

  // Statistics, parameters and settings start out empty and are filled below, the statistics first
  // from the observed sites just built.
  GeneRunInputs inputs{ObservedSites(sites.entry.name, c.sites), {}, {}, {}};
  inputs.statistics = ComputeObservedStatistics(inputs.observed);
  RunParameters& p = inputs.parameters;
  p.IngroupName = "ingroup";
  p.OutgroupName = "outgroup";
  p.NumSequences = static_cast<SmallInt>(outcome.sequences);
  p.NumSites = outcome.completeColumns;
  p.NumRecomb = static_cast<SmallInt>(recombination.size());
  // RecombArray counts from 1, so element 0 of the vector goes to slot 1 and slot 0 is not
  // written.
  for (std::size_t r = 0; r < recombination.size(); ++r) p.RecombArray[r + 1] = recombination[r];
  p.NumReps = settings.replicates;
  // One thread and the one stream: the scan spreads its genes over the workers.
  RunSettings& runSettings = inputs.settings;
  runSettings.seed = outcome.seed;
  runSettings.model = settings.model;
  runSettings.divergenceTime = settings.divergenceTime;
  runSettings.exceedances = settings.exceedances;
  runSettings.outgroupSequences = OutgroupLineages(c);
  // Points at the history inside settings.demography instead of copying it. Without a demography
  // the history keeps its default.
  if (settings.demography) runSettings.history = {settings.demography, &settings.demography->history};
  return inputs;
}

// The two G statistics are stored only when the G-tests could be done; otherwise their entries
// stay unset, while runs and KS are filled in either case.
void SetObserved(const ObservedStatistics& s, GeneOutcome& outcome) {
  const bool g = s.GTestsDone();
  if (g) outcome.observed[TestIndex(HeterogeneityTest::kMaxG)] = static_cast<double>(s.MaxGReal);
  outcome.observed[TestIndex(HeterogeneityTest::kRuns)] = static_cast<double>(s.NumRunsReal);
  outcome.observed[TestIndex(HeterogeneityTest::kKs)] = static_cast<double>(s.KSReal);
  if (g) outcome.observed[TestIndex(HeterogeneityTest::kAvgG)] = static_cast<double>(s.MaxAverageGReal);
}

}  // namespace

GeneRun AnalyseGene(std::size_t index, const GeneSites& sites, const ScanSettings& settings, RunObserver& observer) {
  GeneRun run;
  GeneOutcome& outcome = run.outcome;
  const std::optional<GeneRunInputs> inputs = PrepareGene(index, sites, settings, outcome);
  // A skipped gene returns with its description and reason but no `result`.
  if (!inputs) return run;
  const RunParameters& p = inputs->parameters;
  // A new stream is seeded for each gene, so its replicates do not depend on the genes a worker
  // handled before.
  RandomStream random(outcome.seed);
  const std::unique_ptr<ReplicateSimulator> simulator = MakeFastSimulator();
  const auto histograms = std::make_unique<RunResults>();
  const SignificanceOutcome significance = RunSignificance(p, inputs->observed, inputs->statistics, *simulator, random,
                                                           *histograms, observer, inputs->settings);
  // Leaves before a result is made, so partial counts never reach the outcome; it holds only what
  // PrepareGene wrote.
  if (!significance.finished) {
    run.finished = false;
    return run;
  }
  // Passing the exceedances on makes each test's b come from the counts when sequential stopping
  // is used. ScanParameters then reads the finished result, so the scan's row and the full result
  // agree.
  run.result = MakeGeneResult(p, inputs->observed, inputs->statistics, significance.counts, *histograms, outcome.seed,
                              StreamMode::kOneStream, settings.exceedances);
  SetObserved(inputs->statistics, outcome);
  outcome.parameters = ScanParameters(*run.result);
  return run;
}

// The inputs are prepared afresh on each call, and the outcome is rebuilt from the counts held in
// `rounds`, so the latest call's outcome replaces earlier ones. Unlike AnalyseGene it sets no
// `result`.
GeneRun AnalyseGeneRound(std::size_t index, const GeneSites& sites, const ScanSettings& settings, GeneRounds& rounds,
                         LongInt target, RunObserver& observer) {
  GeneRun run;
  GeneOutcome& outcome = run.outcome;
  const std::optional<GeneRunInputs> inputs = PrepareGene(index, sites, settings, outcome);
  if (!inputs) {
    rounds.tested = false;
    return run;
  }
  const RunParameters& p = inputs->parameters;
  const bool g = inputs->statistics.GTestsDone();
  rounds.tested = true;
  rounds.gTests = g;
  // The first call creates one entry per parameter. Later calls for the same gene ask for the same
  // size, which leaves the progress in place.
  rounds.parameters.resize(static_cast<std::size_t>(p.NumRecomb));
  const std::unique_ptr<ReplicateSimulator> simulator = MakeFastSimulator();
  // Takes the progress in rounds.parameters onward to `target`. If it reports an interruption, the
  // outcome gets no observed statistics and no parameter rows.
  if (!ContinueSignificance(p, inputs->observed, inputs->statistics, *simulator, observer, inputs->settings,
                            rounds.parameters, target, rounds.held)) {
    run.finished = false;
    return run;
  }
  SetObserved(inputs->statistics, outcome);
  for (std::size_t r = 0; r < rounds.parameters.size(); ++r) {
    const ParameterProgress& at = rounds.parameters[r];
    ParameterOutcome parameter;
    parameter.recombination = p.RecombArray[r + 1];
    for (const HeterogeneityTest test : kTests) {
      // The G-tests' counts mean nothing for a gene without G statistics, so their k and b are
      // left unset.
      if (IsGTest(test) && !g) continue;
      parameter.k[TestIndex(test)] = at.k[TestIndex(test)];
      // Set in every round, since tests may stand at different numbers of replicates.
      parameter.b[TestIndex(test)] = at.b[TestIndex(test)];
    }
    outcome.parameters.push_back(parameter);
  }
  return run;
}

// Gives the scan's short form of a full result, in the same parameter order.
std::vector<ParameterOutcome> ScanParameters(const GeneResult& result) {
  const bool g = result.statistics.GTestsDone();
  std::vector<ParameterOutcome> parameters;
  for (const ParameterResult& p : result.parameters) {
    ParameterOutcome parameter;
    parameter.recombination = p.recombination;
    for (const HeterogeneityTest test : kTests) {
      if (IsGTest(test) && !g) continue;
      parameter.k[TestIndex(test)] = p.Tail(test);
      // With a fixed number of replicates b is left unset, as every test then used the parameter's
      // full count.
      if (result.exceedances > 0) parameter.b[TestIndex(test)] = p.Used(test);
    }
    parameters.push_back(parameter);
  }
  return parameters;
}

}  // namespace halvorn
