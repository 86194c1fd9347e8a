// A scan from its plan to its record: the inputs hashed, the divergence time
// pooled, the genes finished before taken from the journal, every remaining
// gene run on the workers and filed in the journal as it finishes.
//
// RunScan writes no output of its own: the journal is behind ScanJournal
// (its file format is the records' business), progress and messages go to
// a ScanObserver. The record it returns holds every gene of the scan (or
// of the shard) in input order once `complete`; a stop leaves it incomplete
// with the finished genes in the journal.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/shard.h"
#include "scan/gene_analysis.h"
#include "scan/gene_outcome.h"
#include "scan/gene_source.h"
#include "scan/scan_divergence.h"
#include "scan/scan_record.h"

namespace halvorn {

// What a scan was asked, checked. record holds the command line, the
// settings (seed chosen), the sequence rules and, for a VCF, its inputs;
// source gives the genes in input order (a VCF source already read).
struct ScanPlan {
  ScanRecord record;
  const GeneSource* source = nullptr;
  std::optional<Shard> shard;
  int threads = 1;
};

// Where finished genes are kept while a scan runs.
class ScanJournal {
 public:
  ScanJournal() = default;
  ScanJournal(const ScanJournal&) = delete;
  ScanJournal& operator=(const ScanJournal&) = delete;
  virtual ~ScanJournal() = default;

  // Once the record's settings, inputs and divergence are known: the genes
  // a stopped run of this same scan finished (none when not resuming);
  // throws UsageError when the journal belongs to another scan.
  virtual std::vector<GeneOutcome> Resumed(const ScanRecord& record, const std::optional<Shard>& shard) = 0;
  // Opens the journal for the genes to come; then Append for each, Close at the end.
  virtual void Open() = 0;
  virtual void Append(const GeneOutcome& gene) = 0;
  virtual void Close() = 0;
};

// Hears a scan. Started, Filed, Tick and Finished come on the calling
// thread; GeneRan and StopRequested on the workers too.
class ScanObserver {
 public:
  ScanObserver() = default;
  ScanObserver(const ScanObserver&) = delete;
  ScanObserver& operator=(const ScanObserver&) = delete;
  virtual ~ScanObserver() = default;

  // The split pooled over the testable genes, when the scan pools one.
  virtual void DivergencePooled(const PooledDivergence& /*pooled*/) {}
  // Before any gene runs: `taken` genes are the scan's (or the shard's), `finishedBefore` of them resumed.
  virtual void Started(const ScanRecord& /*record*/, std::size_t /*taken*/, std::size_t /*finishedBefore*/) {}
  // On a worker: gene `index` ran to its end (`finished` counts the genes run in this process, from 1);
  // with --fdr, one round of it (`finished` counts the rounds of genes, and `run` has no result).
  virtual void GeneRan(std::size_t /*index*/, std::size_t /*finished*/, GeneRun& /*run*/) {}
  // `replicates` counts the replicates drawn in this process so far.
  virtual void GeneFiled(long long /*replicates*/) {}
  virtual void Tick(long long /*replicates*/) {}
  virtual void Finished(long long /*replicates*/) {}
  virtual bool StopRequested() const { return false; }
};

struct ScanRun {
  ScanRecord record;
  bool complete = false;
  std::size_t taken = 0;     // the genes of the scan or the shard
  std::size_t finished = 0;  // of them, those in the journal
};

ScanRun RunScan(ScanPlan plan, ScanJournal& journal, ScanObserver& observer);

}  // namespace halvorn
