/*
 * Simulates replicates for each recombination parameter and counts how they compare with the
 * observed statistics. Both entry points first prepare the engine and the calculator, then
 * simulate, measure the engine's site table and count. One starts every parameter from replicate
 * 1, on the calling thread or handed to workers; the other carries saved progress of sequential
 * tests forward to a target, so that a run can be made in rounds.
 */
#include "significance/significance_run.h"

#include <algorithm>
#include <cstdint>

#include "common/shard.h"
#include "significance/block_streams.h"
#include "significance/replicate_tally.h"
#include "significance/threaded_significance_run.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {

namespace {

// The engine prepared for the data's counts and the run's divergence time.
SimulationSetup PrepareEngine(const RunParameters& params, const ObservedData& observed, const RunSettings& settings,
                              ReplicateSimulator& engine) {
  const double divergenceTime = RunDivergenceTime(settings, params.NumSequences, observed.NumPoly, observed.NumFixed);
  SimulationSetup setup{params.NumSequences, params.NumSites, observed.NumPoly, observed.NumFixed,
                        divergenceTime,      settings.model,  settings.history, settings.outgroupSequences};
  engine.Prepare(setup);
  return setup;
}

}  // namespace

SignificanceOutcome RunSignificance(const RunParameters& params, const ObservedData& observed,
                                    const ObservedStatistics& stats, ReplicateSimulator& engine, RandomStream& random,
                                    RunResults& results, RunObserver& observer, const RunSettings& settings) {
  const int threads = ResolveThreadCount(settings.threads);
  const bool independent = settings.streams == StreamMode::kIndependent;
  const LongInt numVarSites = observed.NumPoly + observed.NumFixed;
  const SimulationSetup setup = PrepareEngine(params, observed, settings, engine);
  // Prepared once: Compute only reads it, so every worker shares it.
  HeterogeneityStatistics calculator;
  calculator.Prepare(observed.NumPoly, observed.NumFixed, numVarSites, stats.MinWindowSize, stats.MaxWindowSize);

  // Work that can go to different threads: replicates of the one stream,
  // blocks of independent streams.
  const std::int64_t blocksPerParameter = BlocksPerParameter(params.NumReps);
  // With 3 parameters of 1000 replicates the one stream gives 3000 units; independent streams give
  // the number of blocks this shard takes.
  const std::int64_t units = independent ? static_cast<std::int64_t>(settings.blockShard.CountOf(
                                               static_cast<std::uint64_t>(params.NumRecomb * blocksPerParameter)))
                                         : std::int64_t{params.NumRecomb} * params.NumReps;
  if (threads > 1 && units > 1) {
    const int workers = static_cast<int>(std::min<std::int64_t>(threads, units));
    return RunSignificanceOnWorkers(params, setup, stats, calculator, engine, random, results, observer, settings,
                                    workers);
  }

  SignificanceOutcome outcome;
  ReplicateTally tally(params, stats, results, observer, outcome, settings.exceedances);
  const bool sequential = settings.exceedances > 0;
  // Nothing is drawn from this first seed: the modes that use blockStream replace it before their
  // first replicate.
  RandomStream blockStream(0U);
  for (int r = 1; r <= params.NumRecomb; ++r) {
    const double currentRecomb = params.RecombArray[static_cast<std::size_t>(r)];
    if (sequential && !independent) blockStream = ParameterStream(settings.seed, r);
    for (LongInt k = 1; k <= params.NumReps; ++k) {
      if (!tally.BeforeReplicate(r, k)) return outcome;
      const LongInt block = (k - 1) / kStreamBlockSize;
      // Blocks are numbered through the whole run: with 40 blocks per parameter and 25 replicates
      // per block, replicate 26 of parameter 2 lies in block 40 + 1 = 41.
      if (independent && !settings.blockShard.Takes(static_cast<std::uint64_t>((r - 1) * blocksPerParameter + block))) {
        tally.SkipReplicate(r, k);
        continue;
      }
      // A shard takes or skips whole blocks, so the first replicate of a taken block gets here and
      // seeds its stream.
      if (independent && (k - 1) % kStreamBlockSize == 0) blockStream = BlockStream(settings.seed, r, block);
      engine.SimulateReplicate(currentRecomb, independent || sequential ? blockStream : random);
      // The break ends this parameter only, when sequential stopping has decided it before
      // NumReps.
      if (tally.AfterReplicate(r, k, MeasureReplicate(calculator, engine.SitePoly()))) break;
    }
  }
  outcome.finished = true;
  return outcome;
}

// Takes up each parameter where progress left it and runs it up to target replicates or until its
// tests have stopped. progress needs NumRecomb entries, with parameter r at index r - 1. Returns
// false when the observer asks to stop.
bool ContinueSignificance(const RunParameters& params, const ObservedData& observed, const ObservedStatistics& stats,
                          ReplicateSimulator& engine, RunObserver& observer, const RunSettings& settings,
                          std::span<ParameterProgress> progress, LongInt target, HeldTests held) {
  PrepareEngine(params, observed, settings, engine);
  HeterogeneityStatistics calculator;
  calculator.Prepare(observed.NumPoly, observed.NumFixed, observed.NumPoly + observed.NumFixed, stats.MinWindowSize,
                     stats.MaxWindowSize);
  target = std::min(target, params.NumReps);
  TailCounts counts;
  MaxGHistogram histogram{};  // filled and never read: the rounds keep no histogram
  // A test wants no more replicates when it cannot be done, is held or has reached its
  // exceedances; one open test keeps the parameter going. settings.exceedances must be above 0, or
  // each parameter would count as done at once.
  const auto allStopped = [&](const ParameterProgress& at) {
    for (const HeterogeneityTest test : kTests) {
      const std::size_t t = TestIndex(test);
      if ((IsGTest(test) && !stats.GTestsDone()) || held[t] || at.k[t] >= settings.exceedances) continue;
      return false;
    }
    return true;
  };
  for (int r = 1; r <= params.NumRecomb; ++r) {
    ParameterProgress& at = progress[static_cast<std::size_t>(r - 1)];
    at.done = at.done || allStopped(at) || at.drawn >= params.NumReps;
    if (at.done || at.drawn >= target) continue;
    // Loads the saved counts so that CountReplicate goes on from them and not from zero.
    for (const HeterogeneityTest test : kTests) {
      counts.Tail(test, r) = at.k[TestIndex(test)];
      counts.Used(test, r) = at.b[TestIndex(test)];
    }
    RandomStream stream = ParameterStream(settings.seed, r);
    // Moves the rebuilt stream past the draws of earlier rounds; without this the round would
    // repeat the replicates from the first one.
    stream.Discard(at.streamDraws);
    const double recombination = params.RecombArray[static_cast<std::size_t>(r)];
    bool stopped = false;
    while (at.drawn < target && !stopped) {
      if (observer.StopRequested()) return false;
      engine.SimulateReplicate(recombination, stream);
      ++at.drawn;
      stopped = CountReplicate(MeasureReplicate(calculator, engine.SitePoly()), stats, r, counts, histogram,
                               settings.exceedances, held);
      observer.ReplicateDone(r, at.drawn);
    }
    for (const HeterogeneityTest test : kTests) {
      at.k[TestIndex(test)] = counts.Tail(test, r);
      at.b[TestIndex(test)] = counts.Used(test, r);
    }
    at.streamDraws = stream.Draws();
    // Reaching target alone leaves a parameter open: with NumReps 1000 and target 200 it stands at
    // 200 and goes on in a later call with a larger target.
    at.done = stopped || at.drawn == params.NumReps;
  }
  return true;
}

}  // namespace halvorn
