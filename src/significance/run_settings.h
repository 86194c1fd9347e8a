// How a significance run is spread over threads and random streams.
//
// RunSettings holds the number of threads and the stream mode of one run.
// With the one stream (the default) every replicate is drawn from the
// stream the caller gives, in replicate order, by one thread at a time, so
// the counts are the same for any number of threads; the other threads
// compute the statistics. With independent streams the replicates of each
// parameter are cut into blocks of kStreamBlockSize, and each block draws
// from its own stream (see block_streams.h), so that the genealogies run on
// every thread too; the counts then depend on the seed alone, never on the
// number of threads, but differ from the one stream's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/numeric_types.h"
#include "common/shard.h"
#include "sim/null_model.h"
#include "sim/simulation_engines.h"
#include "sim/size_history.h"

namespace halvorn {

enum class StreamMode {
  kOneStream,    // the caller's stream, replicate after replicate
  kIndependent,  // one stream per block, derived from Seed, the parameter and the block
};

// Starts a worker thread that runs `work`, as std::thread's constructor
// does (and throws std::system_error, as it does, when the system will start
// no more).
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// Sequential stopping: the default H, the largest, and the largest cap
// --replicates takes with it (without it, kMaxReps).
inline constexpr LongInt kDefaultExceedances = 10;
inline constexpr LongInt kMaxExceedances = 1000;
inline constexpr std::int32_t kMaxAdaptiveReps = 10000000;

// The largest number of threads a run takes.
inline constexpr int kMaxRunThreads = 1024;

struct RunSettings {
  // Threads that work on the run, 1..kMaxRunThreads; 0 means every processor
  // this process may run on (DefaultThreadCount). With 1 everything runs on
  // the calling thread. With more, that many workers run beside the calling
  // thread, which only hands out the results to the observer.
  int threads = 1;
  StreamMode streams = StreamMode::kOneStream;
  // The seed the blocks' streams derive from (independent streams only; the
  // one-stream mode draws from the stream it is given).
  std::uint32_t seed = 0;
  // The engine each worker makes for itself (independent streams only);
  // every engine gives the same replicates.
  SimulatorMaker engine = &MakeFastSimulator;
  // The null model the replicates are simulated under (null_model.h); the
  // interactive program always runs the classic one.
  NullModel model = NullModel::kClassic;
  // A known divergence time in units of 4N generations (the simulation's
  // clock), used instead of the estimate from the data; nothing: estimated.
  std::optional<double> divergenceTime;
  // How the workers are started; empty: std::thread. A run whose later
  // workers cannot be started goes on with those that were.
  ThreadStarter startThread;
  // Independent streams only: the run does only the run-wide blocks
  // (block_streams.h) this shard takes; the others are counted nowhere, so
  // the counts and histograms of the shards of one run add up to the whole
  // run's. 1/1: every block.
  Shard blockShard;
  // The populations' sizes through time (coalescent model only; nothing:
  // constant sizes). Its split time replaces divergenceTime.
  std::shared_ptr<const SizeHistory> history = nullptr;
  // Sequential stopping (0: off, every parameter runs NumReps replicates).
  // With H > 0 NumReps is the cap: each test of a parameter stops at its
  // H-th replicate at least as extreme as the data (tail_counts.h), and the
  // parameter ends once every test has stopped. Which replicate stops a
  // test is decided in replicate order, never by timing, so the counts stay
  // the same on any number of threads. With the one stream, each parameter
  // then draws from a stream of its own (ParameterStream, block_streams.h),
  // so that where one parameter stops never moves the next one's draws.
  LongInt exceedances = 0;
  // The outgroup species' sequences the data were classed with and the
  // coalescent model samples (SimulationSetup::NumOutgroup); 1 for the
  // interactive program and the classic model.
  SmallInt outgroupSequences = 1;
};

// The divergence time a run simulates with, on the simulation's clock (4N
// generations): the history's split, the given one, or the estimate from n,
// the settings' outgroup sequences and the counts put on the simulation's
// clock as the model wants (SimulationDivergenceTime).
double RunDivergenceTime(const RunSettings& settings, SmallInt numSequences, LongInt numPoly, LongInt numFixed);

// The processors this process may run on (its CPU affinity mask, not the
// machine's count); at least 1.
int DefaultThreadCount();

// Threads resolved: 0 becomes DefaultThreadCount(). Throws
// std::invalid_argument outside 0..kMaxRunThreads.
int ResolveThreadCount(int threads);

// The mode's name as the command line and the JSON record spell it: "one"
// or "independent".
std::string StreamModeName(StreamMode mode);

// The report's line for a run with independent streams (ended by a newline),
// naming the seed and the block size:
// "Replicates drawn in independent streams: blocks of 25 replicates, each
// seeded from seed 42, the parameter and the block."
std::string IndependentStreamsReportLine(std::uint32_t seed);

// The report's line for a run under the coalescent null model (ended by a
// newline), naming the divergence time used and where it came from:
// "Null model: coalescent; divergence time 0.250000 x 4N generations
// (estimated from the data)."
std::string NullModelReportLine(NullModel model, double divergenceTime, bool given);

// The share of null genes below 0.05 measured for the classic model with
// recombination at this divergence time (4N generations), when the
// calibration found it above the level; nothing where it held its level.
std::optional<double> ClassicModelExcessShare(double divergenceTime);

// The warning for a classic run with recombination whose divergence time
// lies where the classic model was found anti-conservative (ended by a
// newline); empty otherwise.
std::string ClassicModelWarning(double divergenceTime, bool withRecombination);

}  // namespace halvorn
