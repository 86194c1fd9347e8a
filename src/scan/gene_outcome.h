// The finished analysis of one gene in a scan: what its source gave (counts
// of sequences, columns and sites), its seed, and for every recombination
// parameter the tail count k of each of the four tests out of B replicates
// (with sequential stopping, out of the b replicates each test used, B the
// cap); or, for a gene that could not be tested, the reason.
//
// It is the scan's summary of the run's result (results/gene_result.h,
// ScanParameters in gene_analysis.h), small enough to keep for every gene
// of a genome, plus what the scan adds: the gene's place, source, selection
// and skip reason. It is a plain value: the table, the JSON file and the
// journal only render it, and the journal reads it back exactly. Invariants: a tested gene
// (skipped empty) has one ParameterOutcome per recombination parameter of
// the scan, each with k <= replicates for every test it holds (k <= b <=
// replicates and k <= exceedances with sequential stopping, where b is set
// exactly where k is; b is never set without it); the G tests
// (max_g, avg_g) hold no observed value and no k when the data allow no
// G-test, and then for every parameter. A skipped gene has no parameters;
// its counts are those known before the reason was found (0 when unknown,
// see `classified`). With FDR-aware stopping every test that has a P-value
// holds a decision (fdr_stopping.h); none otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/numeric_types.h"
#include "observed/alignment_counts.h"
#include "scan/gene_locus.h"
#include "significance/heterogeneity_test.h"

namespace halvorn {

// A test's standing for Benjamini-Hochberg under FDR-aware stopping.
enum class FdrDecision { kUndecided, kRejected, kNotRejected };

// "undecided", "rejected", "not_rejected": as the table and the JSON spell it.
constexpr std::string_view FdrDecisionName(FdrDecision decision) {
  switch (decision) {
    case FdrDecision::kRejected:
      return "rejected";
    case FdrDecision::kNotRejected:
      return "not_rejected";
    case FdrDecision::kUndecided:
      break;
  }
  return "undecided";
}

struct ParameterOutcome {
  double recombination = 0.0;                          // R for this gene (r x length with a per-site rate)
  std::array<std::optional<LongInt>, kTestCount> k{};  // replicates at least as extreme as the data, by TestIndex
  // Sequential stopping: the replicates each test used (L where it stopped
  // at H, the cap where it did not). None with a fixed B: every test used B.
  std::array<std::optional<LongInt>, kTestCount> b{};

  LongInt Used(std::size_t test, LongInt replicates) const { return b.at(test).value_or(replicates); }
};

struct GeneOutcome : ColumnCounts {
  std::size_t index = 0;           // the gene's place in the input order, from 0
  std::string gene;                // its name (the seed derives from it)
  std::string source;              // where it came from: the alignment's path
  std::optional<GeneLocus> locus;  // its place on the genome, when the input gave one
  std::uint32_t seed = 0;
  // The counts of the classification (the ColumnCounts, and the ingroup's
  // size); meaningful when `classified`.
  bool classified = false;
  LongInt sequences = 0;  // ingroup sequences
  // Empty for a tested gene; otherwise a short reason ("no fixed difference")
  // and a sentence with the details.
  std::string skipped;
  std::string skipDetail;
  // What the sequence selection picked: the outgroup's name ("" when none
  // was found) and the ingroup's size (none when unknown), for skipped genes too.
  std::string selectedOutgroup;
  std::optional<LongInt> selectedIngroup;
  // With the whole outgroup sample (--outgroup-all, a list of outgroup
  // samples): its size, the outgroup lineages the gene was simulated with;
  // 0 otherwise (one outgroup sequence, and no such fields written).
  LongInt outgroupSequences = 0;
  LongInt replicates = 0;   // B, per parameter (the cap with sequential stopping)
  LongInt exceedances = 0;  // H with sequential stopping, 0 with a fixed B
  std::array<std::optional<double>, kTestCount> observed{};
  std::vector<ParameterOutcome> parameters;
  // FDR-aware stopping: each test's decision, by TestIndex.
  std::array<std::optional<FdrDecision>, kTestCount> fdr{};

  bool Tested() const { return skipped.empty(); }
};

}  // namespace halvorn
