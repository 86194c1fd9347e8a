#include "scan/scan_run.h"

#include <atomic>
#include <utility>

#include "common/numeric_types.h"
#include "output/file_digest.h"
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
  for (GeneOutcome& gene : journal.Resumed(record, plan.shard)) {
    if (gene.index < geneCount && gene.gene == source.Entry(gene.index).name) {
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
  run.complete = RunGenePool(remaining, plan.threads, work);
  observer.Finished(replicates.load());
  journal.Close();

  for (std::optional<GeneOutcome>& gene : outcomes) {
    if (!gene) continue;
    ++run.finished;
    if (run.complete) record.genes.push_back(std::move(*gene));
  }
  if (run.complete) record.significance = SummariseSignificance(record.genes);
  return run;
}

}  // namespace halvorn
