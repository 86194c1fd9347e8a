// The per-site records of one genealogy, held as runs of sites that share
// their whole history, for the fast engine.
//
// Positions 0..numSites are cut into runs at boundaries; a run starting at
// boundary p covers the sites p + 1 to the next boundary. 0 and numSites are
// always boundaries, and every position at which some lineage's material
// starts or ends is one (the engine splits a run wherever a recombination
// cuts a segment), so every overlap of two lineages is a union of whole runs
// and each record is written once per run instead of once per site. Each run
// holds the sum and the latest of its ingroup coalescence times, the time at
// which the outgroup joined it (0 before) and whether it has joined. Under
// the coalescent null model a run's polymorphism and fixed-difference times
// hold its two weights instead, summed branch by branch (RecordBranches),
// and its latest coalescence time stays 0.
// Boundaries are only added during a genealogy; storage is sized once per
// sequence length and reused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/numeric_types.h"
#include "sim/fast_running_totals.h"

namespace halvorn {

class FastSiteRecords {
 public:
  // One run over all sites, nothing recorded.
  void Reset(LongInt numSites);

  // Makes position b (0 < b < numSites) a boundary; the new run inherits the
  // records of the run it is cut from.
  void Split(LongInt b);

  // Records over the runs from boundary `from` up to boundary `to`:
  // an ingroup coalescence at time t (sum += t, latest = t);
  void RecordCoalescence(LongInt from, LongInt to, double t);
  // the outgroup's material joining ingroup material at time t;
  void RecordJoin(LongInt from, LongInt to, double t);
  // two lineages without the outgroup's material meeting at time t: an
  // ingroup coalescence where the outgroup has not joined yet, else nothing.
  void RecordAncestralMeeting(LongInt from, LongInt to, double t);
  // the coalescent null model's records of two nodes meeting at time t: the
  // two branches that end at t add t to the weight they count for, the
  // branch that starts at t takes t from its own (so that each branch adds
  // its length once it has ended; the sample's leaves start at 0). dPoly and
  // dFixed are the net counts of such branches (-1..2); `join` marks the
  // outgroup's material joining ingroup material.
  void RecordBranches(LongInt from, LongInt to, double t, int dPoly, int dFixed, bool join);

  // Writes the records site by site into entries 1..numSites of the tables
  // given (an empty span is skipped).
  void WriteSites(std::span<double> polyTime, std::span<double> coalesceTime, std::span<double> fixedTime) const;

  // Appends the weights of sites 1..numSites, run by run, to the two
  // running totals: the polymorphism weight of a site is the sum of its
  // coalescence times plus the latest again; the fixed-difference weight is
  // (join - latest) + join when the join came after the latest coalescence,
  // else the join time; each stored as a 64-bit real.
  void AppendWeights(FastRunningTotals& polyTotals, FastRunningTotals& fixedTotals) const;
  // The same for records made by RecordBranches: the weights as summed.
  void AppendBranchWeights(FastRunningTotals& polyTotals, FastRunningTotals& fixedTotals) const;

  // Number of runs (for tests and benchmarks).
  LongInt RunCount() const;

  // For the engine's checks: whether position p (0..numSites) is a
  // boundary, and whether the outgroup has joined at site s (1..numSites).
  bool IsBoundary(LongInt p) const {
    const std::size_t position = static_cast<std::size_t>(p);
    return ((boundaryBits_[position >> 6] >> (position & 63)) & 1U) != 0;
  }
  bool JoinedAt(LongInt s) const { return runs_[static_cast<std::size_t>(Predecessor(s))].joined; }
  // Checks that 0 and numSites are boundaries and nothing beyond, that the
  // summary bits mark exactly the non-empty words and that the runs link
  // each boundary to the next one; throws std::logic_error (tests only).
  void Verify() const;

 private:
  struct Run {
    double polyTime = 0.0;
    double coalesceTime = 0.0;
    double fixedTime = 0.0;
    LongInt next = 0;
    bool joined = false;
  };

  LongInt Predecessor(LongInt b) const;

  LongInt numSites_ = 0;
  std::vector<Run> runs_;  // valid at boundaries only
  std::vector<std::uint64_t> boundaryBits_;
  std::vector<std::uint64_t> summaryBits_;  // bit w: word w of boundaryBits_ is not 0
};

}  // namespace halvorn
