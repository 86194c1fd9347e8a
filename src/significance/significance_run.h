// The significance run: every replicate of every recombination parameter,
// simulated, measured by the four heterogeneity statistics and filed in the
// tail counts and the histograms of the largest G. It talks to no console
// and no file: whoever runs it (the dialogue, the command line, the
// validation harness, the benchmark) watches it through a RunObserver.
//
// By default the run draws from the one random stream it is given,
// parameter after parameter and replicate after replicate, so the same
// stream state gives the same counts, on any number of threads (RunSettings,
// run_settings.h); with independent streams it leaves that stream alone and
// draws each block of replicates from a stream of its own (block_streams.h).
// For every parameter r in 1..NumRecomb it clears histogram row r and its
// tail counts before the first replicate; after a finished run, the bins of
// each row add up to NumReps. Rows above NumRecomb and the critical values
// are left alone.
//
// On several threads the calling thread files the statistics in replicate
// order and alone talks to the observer; with one stream it also draws
// every replicate while the other threads compute statistics
// (threaded_significance_run.h). Replicate tables are copied into a ring of
// buffers allocated once per run. A stop, an exception from
// the observer or from a worker ends the run with every worker joined; the
// exception then leaves RunSignificance on the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/numeric_types.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "common/stop_source.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/heterogeneity_test.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/tail_counts.h"
#include "sim/replicate_simulator.h"

namespace halvorn {

// What a front end hears of a run. Every call comes from the thread that
// called RunSignificance, in replicate order; the default does nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Before the first replicate of parameter r (1..NumRecomb).
  virtual void ParameterStarted(int /*r*/) {}
  // Replicates 1..k of parameter r are simulated and counted.
  virtual void ReplicateDone(int /*r*/, LongInt /*k*/) {}
  // Every replicate of parameter r is counted.
  virtual void ParameterDone(int /*r*/) {}
  // Asked before each replicate (and, on several threads, every few
  // milliseconds while the calling thread waits for one): true ends the run
  // there, unfinished.
  virtual bool StopRequested() { return false; }
};

// Passes a run's events on to another observer (a progress display) and
// stops the run when that observer or a stop source asks (a signal heard by
// the program); a null stop source never asks.
class StoppableObserver final : public RunObserver {
 public:
  StoppableObserver(RunObserver& inner, const StopSource* stop) : inner_(inner), stop_(stop) {}

  void ParameterStarted(int r) override { inner_.ParameterStarted(r); }
  void ReplicateDone(int r, LongInt k) override { inner_.ReplicateDone(r, k); }
  void ParameterDone(int r) override { inner_.ParameterDone(r); }
  bool StopRequested() override { return (stop_ != nullptr && stop_->Requested()) || inner_.StopRequested(); }

 private:
  RunObserver& inner_;
  const StopSource* stop_;
};

// How a run ended.
struct SignificanceOutcome {
  TailCounts counts;
  bool finished = false;  // false when the observer asked to stop
  // Parameters whose every replicate was counted (1..r - 1 when the run
  // stopped in parameter r; NumRecomb when finished).
  int parametersDone = 0;
  // Worker threads asked for and started: fewer started when the system
  // refused to make more (the run then goes on with those); 0 and 0 when
  // the run was not threaded.
  int threadsAsked = 0;
  int threadsStarted = 0;
};

// Runs NumRecomb parameters of NumReps replicates each against the observed
// data. `engine` is prepared here for the data's counts and the divergence
// time estimated from them; `stats` gives the window sizes and the observed
// values the replicates are compared with. Fills rows 1..NumRecomb of
// results.MaxGCountArray and returns the tail counts. `engine` draws every
// replicate of the one stream; with independent streams it is one worker's
// engine and the other workers make their own (settings.engine).
SignificanceOutcome RunSignificance(const RunParameters& params, const ObservedData& observed,
                                    const ObservedStatistics& stats, ReplicateSimulator& engine, RandomStream& random,
                                    RunResults& results, RunObserver& observer, const RunSettings& settings = {});

// Where one parameter of a run made in rounds stands (sequential stopping,
// one thread, the parameter's own stream, ParameterStream): each test's k
// and b by TestIndex, the replicates drawn and the stream outputs they took.
// A few words per parameter, so a scan can keep it for every gene between
// rounds. Invariants: k <= H and k <= b <= drawn <= NumReps for every test;
// `done` once every test the data allow has stopped (at H, or held) or
// drawn == NumReps.
struct ParameterProgress {
  std::array<LongInt, kTestCount> k{};
  std::array<LongInt, kTestCount> b{};
  LongInt drawn = 0;
  std::uint64_t streamDraws = 0;
  bool done = false;
};

// Continues a run with sequential stopping (settings.exceedances > 0) made
// in rounds: each parameter r (1..NumRecomb, progress[r - 1]) not done draws
// its replicates drawn + 1, ... up to `target` (at most NumReps) from its own
// stream advanced past the outputs of its earlier rounds, and files them in
// the tests neither at H nor held (`held`, by TestIndex, for every
// parameter). Since the stream is taken up exactly where it was left, the
// replicates are those one call with target NumReps draws: with nothing
// held, rounds to NumReps give RunSignificance's counts. One thread, the
// observer hears ReplicateDone and is asked StopRequested before each
// replicate; false when it asked to stop (the progress is then partly
// advanced). Nothing is allocated per replicate.
bool ContinueSignificance(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                          ReplicateSimulator& engine, RunObserver& observer, const RunSettings& settings,
                          std::span<ParameterProgress> progress, LongInt target, HeldTests held);

}  // namespace halvorn
