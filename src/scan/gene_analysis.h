// One gene of a scan, analysed: the checks that decide whether it can be
// tested, then the significance run `halvorn run` makes on it, on one
// thread, from the one stream of the gene's seed (gene_seed.h).
//
// The run is exactly the one `halvorn run --alignment PATH --outgroup NAME
// --recombination R1,... --replicates B --seed <gene seed>` makes: the
// classified sites as a value (ObservedSites, what the sites file reads
// back as), --sequences the ingroup count and
// --length the complete columns, the species named "ingroup" and
// "outgroup". With a per-site rate r the parameters are r x length, each
// checked against the largest parameter a run takes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/answer_ranges.h"
#include "common/run_parameters.h"
#include "results/gene_result.h"
#include "scan/gene_outcome.h"
#include "scan/gene_source.h"
#include "significance/significance_run.h"
#include "sim/divergence_time.h"
#include "sim/null_model.h"
#include "sim/size_history.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {

// The ranges a gene must fall in; the command line fills them with `halvorn run`'s.
struct GeneLimits {
  LongInt minLength = kMinSites;
  LongInt maxLength = kMaxSites;
  LongInt maxVariableSites = kMaxVarSites;
  double maxRecombination = kMaxRecombParameter;
};

// The settings every gene of a scan shares. Exactly one of `recombination`
// (the same R for every gene) and `recombinationPerSite` is given.
struct ScanSettings {
  std::uint32_t seed = 0;
  LongInt replicates = 0;  // B, or the cap with sequential stopping
  // Sequential stopping: each test stops at this many replicates at least as
  // extreme as the data (RunSettings::exceedances); 0: every gene runs B.
  LongInt exceedances = 0;
  // FDR-aware stopping at this level Q (fdr_stopping.h); sequential stopping only.
  std::optional<double> fdr;
  std::vector<double> recombination;
  std::optional<double> recombinationPerSite;
  // The null model the replicates are drawn from; outputs spell it
  // NullModelName(model).
  NullModel model = NullModel::kCoalescent;
  // The divergence time every gene is simulated with, in 4N generations: the
  // one given, or the estimate pooled over the testable genes; nothing: each
  // gene's own estimate, as `halvorn run` makes it.
  std::optional<double> divergenceTime;
  // The sizes through time (--demography; coalescent model only), whose
  // split is then divergenceTime; nothing: constant sizes.
  std::shared_ptr<const DemographyRecord> demography;
  GeneLimits limits;

  std::size_t ParameterCount() const { return recombinationPerSite ? 1 : recombination.size(); }
};

// One gene's analysis: the scan's row, and for a tested gene whose run
// finished the run's whole result, the one `halvorn run` makes (its seed the
// gene's, the one stream), which the row is a summary of (ScanParameters)
// and the gene's report and figures render. The result lives only while the
// gene is handled: the scan keeps the rows.
struct GeneRun {
  GeneOutcome outcome;
  bool finished = true;  // false when the observer stopped the run; the outcome is then incomplete
  std::optional<GeneResult> result;
};

// What the scan's row keeps of a run's result: per parameter R and each test's
// k, and b with sequential stopping; the G tests' none when the data allow
// no G-test.
std::vector<ParameterOutcome> ScanParameters(const GeneResult& result);

// The counts a pooled divergence estimate takes from gene `sites`: set when
// the gene can be tested (the checks AnalyseGene makes before its run).
std::optional<GeneCounts> TestableGeneCounts(const GeneSites& sites, const ScanSettings& settings);

// Analyses gene `sites` (index `index` in the input order). The observer
// hears the run and may stop it.
GeneRun AnalyseGene(std::size_t index, const GeneSites& sites, const ScanSettings& settings, RunObserver& observer);

// A gene of a scan with FDR-aware stopping between its rounds: where each
// parameter stands (ParameterProgress, a few words each) and which tests
// are decided (held for every parameter). Set by the first round: whether
// the gene can be tested and whether its data allow the G-tests.
struct GeneRounds {
  std::vector<ParameterProgress> parameters;
  HeldTests held{};
  bool tested = false;
  bool gTests = false;
  bool finished = false;
};

// One round of gene `sites`: every parameter not done drawn on to `target`
// replicates from where `rounds` left it (significance_run.h,
// ContinueSignificance), so that the rounds draw what one run draws. The
// row as it stands, with k and b of every test; no run result (the rounds
// keep no histograms). A gene that cannot be tested gets its row at once.
GeneRun AnalyseGeneRound(std::size_t index, const GeneSites& sites, const ScanSettings& settings, GeneRounds& rounds,
                         LongInt target, RunObserver& observer);

}  // namespace halvorn
