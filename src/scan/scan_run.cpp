#include "scan/scan_run.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "common/numeric_types.h"
#include "output/file_digest.h"
#include "scan/fdr_stopping.h"
#include "scan/gene_pool.h"
#include "scan/scan_pvalues.h"
#include "significance/significance_run.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

// Hears one gene's run: counts its replicates and stops it when the scan
// is asked to stop or the pool gives up.
class GeneObserver final : public RunObserver {
 public:
  GeneObserver(const ScanObserver& scan, const std::atomic<bool>& cancel, std::atomic<long long>& replicates)
      : scan_(scan), cancel_(cancel), replicates_(replicates) {}

  void ReplicateDone(int /*r*/, LongInt /*k*/) override { replicates_.fetch_add(1, std::memory_order_relaxed); }
  bool StopRequested() override { return scan_.StopRequested() || cancel_.load(); }

 private:
  const ScanObserver& scan_;
  const std::atomic<bool>& cancel_;
  std::atomic<long long>& replicates_;
};

// Under the coalescent model with no split given, every gene is classified
// first and the split pooled over the testable ones (scan_divergence.h).
void PoolDivergence(const GeneSource& source, ScanRecord& record, ScanObserver& observer) {
  ScanSettings& settings = record.settings;
  if (settings.model != NullModel::kCoalescent || settings.divergenceTime) return;
  const PooledDivergence pooled = PoolScanDivergence(source, settings);
  settings.divergenceTime = pooled.time;
  record.divergenceEstimate = pooled.time;
  observer.DivergencePooled(pooled);
}

// With FDR-aware stopping: whether test t of parameter `at` has stopped
// drawing (at H, decided, or at the cap).
bool TestStopped(const GeneRounds& gene, const ParameterProgress& at, std::size_t t, const ScanSettings& settings) {
  return gene.held[t] || at.k[t] >= settings.exceedances || at.drawn >= settings.replicates;
}

// Whether a tested gene needs no more replicates: every parameter has every
// test the data allow stopped.
bool GeneStopped(const GeneRounds& gene, const ScanSettings& settings) {
  for (const ParameterProgress& at : gene.parameters) {
    for (const HeterogeneityTest test : kTests) {
      if (IsGTest(test) && !gene.gTests) continue;
      if (!TestStopped(gene, at, TestIndex(test), settings)) return false;
    }
  }
  return true;
}

// A checkpoint of FDR-aware stopping: every test of every tested gene
// classed on its Clopper-Pearson bounds (fdr_stopping.h), each interval
// leaving out `alpha`. A test decided for the first time keeps its decision
// and is held in every parameter from now on. `frozen` caches the bounds of
// the tests that draw no more.
void FdrCheckpoint(std::vector<GeneRounds>& genes, std::vector<std::optional<GeneOutcome>>& outcomes,
                   std::vector<std::array<std::optional<PBounds>, kTestCount>>& frozen, const ScanSettings& settings,
                   long double alpha) {
  for (const HeterogeneityTest test : kTests) {
    const std::size_t t = TestIndex(test);
    std::vector<std::optional<PBounds>> bounds(genes.size());
    for (std::size_t g = 0; g < genes.size(); ++g) {
      const GeneRounds& gene = genes[g];
      if (!gene.tested || gene.parameters.empty() || (IsGTest(test) && !gene.gTests)) continue;
      if (frozen[g][t]) {
        bounds[g] = frozen[g][t];
        continue;
      }
      PBounds largest{0.0L, 0.0L};
      bool stopped = true;
      for (const ParameterProgress& at : gene.parameters) {
        const PBounds one = ClopperPearson(at.k[t], at.b[t], alpha);
        largest.lower = std::max(largest.lower, one.lower);
        largest.upper = std::max(largest.upper, one.upper);
        stopped = stopped && TestStopped(gene, at, t, settings);
      }
      bounds[g] = largest;
      if (stopped) frozen[g][t] = largest;
    }
    const std::vector<std::optional<FdrDecision>> decisions = ClassifyByBounds(bounds, *settings.fdr);
    for (std::size_t g = 0; g < genes.size(); ++g) {
      if (!decisions[g] || !outcomes[g]) continue;
      std::optional<FdrDecision>& decision = outcomes[g]->fdr[t];
      if (decision && *decision != FdrDecision::kUndecided) continue;
      decision = *decisions[g];
      if (*decision != FdrDecision::kUndecided) genes[g].held[t] = true;
    }
  }
}

// The genes of a scan with FDR-aware stopping, in rounds: each round
// advances every gene not stopped to the next checkpoint on the workers,
// then the calling thread decides what it can. Returns false when stopped.
bool RunFdrRounds(const std::vector<std::size_t>& taken, const GeneSource& source, const ScanSettings& settings,
                  int threads, std::vector<std::optional<GeneOutcome>>& outcomes, ScanObserver& observer,
                  std::atomic<long long>& replicates) {
  std::atomic<std::size_t> genesRun{0};  // gene rounds run, for GeneRan
  std::vector<GeneRounds> genes(outcomes.size());
  std::vector<std::array<std::optional<PBounds>, kTestCount>> frozen(outcomes.size());
  const std::vector<LongInt> checkpoints = FdrCheckpoints(settings.replicates);
  std::vector<std::size_t> active = taken;
  long double alpha = 0.0L;
  for (std::size_t round = 0; round < checkpoints.size() && !active.empty(); ++round) {
    const LongInt target = checkpoints[round];
    GenePoolWork work;
    work.Run = [&](std::size_t index, const std::atomic<bool>& cancel) -> std::optional<GeneOutcome> {
      const GeneSites sites = source.Load(index);
      GeneObserver geneObserver(observer, cancel, replicates);
      GeneRun gene = AnalyseGeneRound(index, sites, settings, genes[index], target, geneObserver);
      if (!gene.finished) return std::nullopt;
      observer.GeneRan(index, genesRun.fetch_add(1) + 1, gene);
      return std::move(gene.outcome);
    };
    work.Filed = [&](GeneOutcome&& gene) {
      const std::size_t index = gene.index;
      const auto decisions = outcomes[index] ? outcomes[index]->fdr : decltype(gene.fdr){};
      outcomes[index] = std::move(gene);
      outcomes[index]->fdr = decisions;
    };
    work.StopRequested = [&observer] { return observer.StopRequested(); };
    work.Tick = [&] { observer.Tick(replicates.load()); };
    if (!RunGenePool(active, threads, work)) return false;
    if (round == 0) {
      // Every interval of the scan shares the error, each over every
      // checkpoint and its stop at H (fdr_stopping.h).
      std::size_t intervals = 0;
      for (const std::size_t index : taken) {
        const GeneRounds& gene = genes[index];
        if (gene.tested) intervals += gene.parameters.size() * (gene.gTests ? kTestCount : kTestCount - 2);
      }
      alpha = kFdrError / static_cast<long double>(std::max<std::size_t>(intervals, 1) * (checkpoints.size() + 1));
    }
    FdrCheckpoint(genes, outcomes, frozen, settings, alpha);
    std::vector<std::size_t> next;
    for (const std::size_t index : active) {
      GeneRounds& gene = genes[index];
      gene.finished = !gene.tested || GeneStopped(gene, settings);
      if (gene.finished) {
        observer.GeneFiled(replicates.load());
      } else {
        next.push_back(index);
      }
    }
    active = std::move(next);
  }
  return true;
}

}  // namespace

ScanRun RunScan(ScanPlan plan, ScanJournal& journal, ScanObserver& observer) {
  ScanRun run;
  ScanRecord& record = run.record;
  record = std::move(plan.record);
  const GeneSource& source = *plan.source;
  const std::size_t geneCount = source.Size();
  for (std::size_t i = 0; i < geneCount; ++i) {
    const GeneEntry& entry = source.Entry(i);
    record.inputs.push_back({entry, record.vcf ? record.vcf->vcfSha256 : FileSha256(entry.source)});
  }
  PoolDivergence(source, record, observer);

  std::vector<std::optional<GeneOutcome>> outcomes(geneCount);
  // FDR-aware stopping decides on every gene at once: a resumed scan runs again from its start.
  const bool fdr = record.settings.fdr.has_value();
  for (GeneOutcome& gene : journal.Resumed(record, plan.shard)) {
    if (!fdr && gene.index < geneCount && gene.gene == source.Entry(gene.index).name) {
      const std::size_t index = gene.index;
      // The place comes from the input as it is now, like the gene itself.
      gene.locus = source.Entry(index).locus;
      outcomes[index] = std::move(gene);
    }
  }
  std::vector<std::size_t> remaining;
  for (std::size_t i = 0; i < geneCount; ++i) {
    if (plan.shard && !plan.shard->Takes(i)) continue;
    ++run.taken;
    if (!outcomes[i]) remaining.push_back(i);
  }
  observer.Started(record, run.taken, run.taken - remaining.size());
  journal.Open();

  std::atomic<long long> replicates{0};
  std::atomic<std::size_t> genesRun{0};
  GenePoolWork work;
  work.Run = [&](std::size_t index, const std::atomic<bool>& cancel) -> std::optional<GeneOutcome> {
    const GeneSites sites = source.Load(index);
    GeneObserver geneObserver(observer, cancel, replicates);
    GeneRun gene = AnalyseGene(index, sites, record.settings, geneObserver);
    if (!gene.finished) return std::nullopt;
    observer.GeneRan(index, genesRun.fetch_add(1) + 1, gene);
    return std::move(gene.outcome);
  };
  work.Filed = [&](GeneOutcome&& gene) {
    journal.Append(gene);
    const std::size_t index = gene.index;
    outcomes[index] = std::move(gene);
    observer.GeneFiled(replicates.load());
  };
  work.StopRequested = [&observer] { return observer.StopRequested(); };
  work.Tick = [&] { observer.Tick(replicates.load()); };
  run.complete = fdr ? RunFdrRounds(remaining, source, record.settings, plan.threads, outcomes, observer, replicates)
                     : RunGenePool(remaining, plan.threads, work);
  observer.Finished(replicates.load());
  journal.Close();

  for (std::optional<GeneOutcome>& gene : outcomes) {
    // A stopped scan with --fdr keeps no gene: its rows are not final.
    if (!gene || (fdr && !run.complete)) continue;
    ++run.finished;
    if (run.complete) record.genes.push_back(std::move(*gene));
  }
  if (run.complete) record.significance = SummariseSignificance(record.genes);
  return run;
}

}  // namespace halvorn
