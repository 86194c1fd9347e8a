// A significance run spread over worker threads (RunSignificance calls it
// when a run has more than one thread and more than one unit of work).
//
// One stream: the calling thread is the first worker. It alone draws the
// one engine, in stream order, into a ring of replicate tables (about half
// a millisecond of drawing at a time), and the other workers compute the
// statistics of the drawn tables in claims sized to the work left; while
// the statistics cost under a fifth of a draw the calling thread computes
// them itself and the others sleep, so a genealogy-bound run costs what it
// costs on one thread. With independent streams each worker owns an engine
// and takes the next block (block_streams.h) whole: draws, statistics and
// all. Either way each replicate's statistics land in a ring of result
// slots, and the calling thread files them in replicate order
// (ReplicateTally) and talks to the observer; a worker may run ahead of it
// by at most the ring. When the calling thread has nothing to do but wait
// for a replicate, it sleeps until the worker that computes it wakes it,
// and asks the observer whether to stop every few milliseconds meanwhile.
// The rings are allocated once per run.
//
// With sequential stopping the calling thread alone decides, in replicate
// order, where a parameter stops. The workers may have drawn or measured
// past that point: those replicates are discarded, the workers busy with
// them stop at their next replicate, and the calling thread waits until
// none is before it hands out the next parameter's replicates (whose
// slots those replicates may share). Each parameter draws from its own
// stream (one stream) or its own blocks (independent streams), so what was
// drawn ahead never moves a later parameter's draws.
#pragma once

#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/replicate_simulator.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {

// Runs with `workers` (>= 2) threads, the calling thread among them with one
// stream; `engine` is already prepared for `setup` and `calculator` for its
// counts and the window sizes of `stats` (every worker computes with it;
// Compute only reads it). Returns once every worker is joined, also when it
// throws.
SignificanceOutcome RunSignificanceOnWorkers(const RunParameters& params, const SimulationSetup& setup,
                                             const ObservedStatistics& stats, const HeterogeneityStatistics& calculator,
                                             ReplicateSimulator& engine, RandomStream& random, RunResults& results,
                                             RunObserver& observer, const RunSettings& settings, int workers);

}  // namespace halvorn
