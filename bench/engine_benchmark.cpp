// Time per replicate of the simulation engines on named workloads.
//
// A replicate is timed whole, by the run Halvorn ships (RunSignificance):
// the engine's genealogy, weights, placement and sort, then the four
// heterogeneity statistics of the replicate table and its tail counts. For every workload the fast and the reference
// engine (each followed by the same statistics) run side by side in interleaved rounds (each from its own seed); the
// statistics are also timed alone, per table and per window tested; and, where scrm is installed, scrm simulates the
// same model in exact mode without printing trees:
//   scrm n+1 K -I 2 n 1 -ej T 2 1 -r R L -l -1 -seed S
// The divergence time T is the estimate that a run makes from the
// polymorphism and fixed-difference counts; on both clocks a pair of
// lineages coalesces at rate 2 and a lineage spanning the sequence
// recombines at rate R. The limit workload times one fast replicate in a
// process of its own, so that its peak memory is the engine's alone.
//
// Usage: halvorn_engine_bench [--quick] [--no-reference] [--no-scrm]
//                             [--null-model classic|coalescent]
//                             [--workload NAME]...
// --null-model coalescent times the fast engine under the coalescent null
// model (its own divergence time, halved); give --no-reference with it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_machine.h"
#include "bench_workloads.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "reference/reference_engine.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/divergence_time.h"
#include "sim/fast_engine.h"
#include "sim/size_history.h"
#include "statistics/heterogeneity_statistics.h"

extern char** environ;

// Heap allocations made by this process: the fast engine must make none
// once its storage has grown to what the workload needs. (A benchmark-only
// counter; the program itself keeps no global state.)
namespace {
std::uint64_t allocationCount = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocationCount;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace halvorn {
namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// The null model the fast engine is timed under (--null-model); the
// reference engine and scrm follow the classic one.
NullModel benchModel = NullModel::kClassic;

// --demography: the fast engine runs the coalescent model under a history
// at the workload's split T: the ingroup grew fivefold over the last 0.2 T
// after a bottleneck of a fifth of its size until 0.4 T.
bool benchDemography = false;

// --outgroup-sequences M: the fast engine runs the coalescent model with M
// outgroup lineages (the whole outgroup sample), 1 by default.
SmallInt benchOutgroup = 1;

std::shared_ptr<const SizeHistory> BenchHistory(const Workload& w) {
  if (!benchDemography) return nullptr;
  const double split = SimulationDivergenceTime(NullModel::kCoalescent, w.n, w.poly, w.fixed);
  if (!(split > 0.0)) return nullptr;
  SizeHistory history = ConstantSizeHistory(split);
  history.ingroup = {SizeEpoch{0.2 * split, 1.0, std::log(5.0) / (0.2 * split)}, SizeEpoch{0.4 * split, 5.0, 0.0},
                     SizeEpoch{split, 1.0, 0.0}};
  return std::make_shared<const SizeHistory>(history);
}

SimulationSetup SetupOf(const Workload& w) {
  return SimulationSetup{
      w.n, w.sites, w.poly, w.fixed, SimulationDivergenceTime(benchModel, w.n, w.poly, w.fixed), benchModel};
}

// The four heterogeneity statistics alone, prepared for the workload's
// counts and window sizes as a run prepares them, to time them apart from the
// engine. The checksum keeps the results alive.
class ReplicateStatistics {
 public:
  void Prepare(const Workload& w) {
    const LongInt varSites = w.poly + w.fixed;
    const WindowSizeRange range = ComputeWindowSizeRange(w.poly, w.fixed, varSites);
    calculator_.Prepare(w.poly, w.fixed, varSites, range.MinWindowSize, range.MaxWindowSize);
    windows_ = 0;
    for (LongInt size = range.MinWindowSize; size <= range.MaxWindowSize; ++size) windows_ += varSites + 1 - size;
    checksum_ = 0.0L;
  }
  void Run(std::span<const std::uint8_t> sitePoly) {
    const HeterogeneityResult result = calculator_.Compute(sitePoly);
    checksum_ += result.MaxG + result.MaxAverageG + result.KS + static_cast<long double>(result.NumRuns);
  }
  // Windows tested per replicate table.
  std::int64_t Windows() const { return windows_; }
  long double Checksum() const { return checksum_; }

 private:
  HeterogeneityStatistics calculator_;
  std::int64_t windows_ = 0;
  long double checksum_ = 0.0L;
};

struct Timing {
  double seconds = 0.0;
  std::int64_t replicates = 0;
  std::int64_t events = 0;
  std::uint64_t allocations = 0;

  double MillisecondsPerReplicate() const {
    return replicates > 0 ? 1000.0 * seconds / static_cast<double>(replicates) : 0.0;
  }
  double EventsPerReplicate() const {
    return replicates > 0 ? static_cast<double>(events) / static_cast<double>(replicates) : 0.0;
  }
};

// A workload as a run sees it: observed data with the workload's counts
// (polymorphisms first), their statistics and one recombination parameter.
struct WorkloadRun {
  explicit WorkloadRun(const Workload& w)
      : observed(ObservedDataFromPattern(std::string(static_cast<std::size_t>(w.poly), 'P') +
                                         std::string(static_cast<std::size_t>(w.fixed), 'F'))),
        stats(ComputeObservedStatistics(observed)) {
    params.NumSequences = w.n;
    params.NumSites = w.sites;
    params.NumRecomb = 1;
    params.RecombArray[1] = w.recomb;
    params.NumReps = 100000;
    history = BenchHistory(w);
  }
  std::shared_ptr<const SizeHistory> history;
  ObservedData observed;
  ObservedStatistics stats;
  RunParameters params;
  std::unique_ptr<RunResults> results = std::make_unique<RunResults>();
};

// Times a run from its first replicate on and ends it once `seconds` of
// processor time have passed (after at least one replicate).
template <typename Engine>
class TimingObserver final : public RunObserver {
 public:
  TimingObserver(const Engine& engine, double seconds, Timing& timing)
      : engine_(engine), seconds_(seconds), timing_(timing) {}

  void ParameterStarted(int /*r*/) override {
    allocationsBefore_ = allocationCount;
    start_ = CpuSeconds();
  }
  void ReplicateDone(int /*r*/, LongInt /*k*/) override {
    timing_.events += engine_.LastGenealogyEvents();
    ++replicates_;
    elapsed_ = CpuSeconds() - start_;
  }
  bool StopRequested() override { return replicates_ > 0 && elapsed_ >= seconds_; }

  void Finish() {
    timing_.seconds += elapsed_;
    timing_.replicates += replicates_;
    timing_.allocations += allocationCount - allocationsBefore_;
  }

 private:
  const Engine& engine_;
  double seconds_;
  Timing& timing_;
  std::uint64_t allocationsBefore_ = 0;
  double start_ = 0.0;
  double elapsed_ = 0.0;
  std::int64_t replicates_ = 0;
};

// Whole replicates of one engine for at least `seconds` (and at least one),
// run by the significance run Halvorn ships: the engine through the contract
// a run uses, the four statistics and the tail counts.
template <typename Engine>
void RunFor(Engine& engine, WorkloadRun& run, RandomStream& random, double seconds, Timing& timing) {
  TimingObserver<Engine> observer(engine, seconds, timing);
  RunSettings settings;
  if constexpr (std::is_same_v<Engine, FastEngine>) {
    settings.model = benchModel;
    settings.history = run.history;
    settings.outgroupSequences = benchOutgroup;
    // The split of one outgroup sequence's estimate, so that only the
    // outgroup's lineages differ from the run with one.
    if (benchOutgroup > 1 && !run.history) {
      settings.divergenceTime =
          SimulationDivergenceTime(benchModel, run.params.NumSequences, run.observed.NumPoly, run.observed.NumFixed);
    }
  }
  RunSignificance(run.params, run.observed, run.stats, engine, random, *run.results, observer, settings);
  observer.Finish();
}

// The statistics alone, for at least `seconds`, over a few replicate tables
// of the engine: milliseconds per table and nanoseconds per window.
struct StatisticsTiming {
  double millisecondsPerTable = 0.0;
  double nanosecondsPerWindow = 0.0;
};

StatisticsTiming TimeStatistics(FastEngine& engine, const Workload& w, RandomStream& random,
                                ReplicateStatistics& statistics, double seconds) {
  std::vector<std::vector<std::uint8_t>> tables;
  for (int i = 0; i < 8; ++i) {
    engine.SimulateReplicate(w.recomb, random);
    tables.emplace_back(engine.SitePoly().begin(), engine.SitePoly().end());
  }
  std::int64_t computed = 0;
  const double start = CpuSeconds();
  double elapsed = 0.0;
  do {
    for (const std::vector<std::uint8_t>& table : tables) statistics.Run(table);
    computed += static_cast<std::int64_t>(tables.size());
    elapsed = CpuSeconds() - start;
  } while (elapsed < seconds);
  StatisticsTiming timing;
  timing.millisecondsPerTable = 1000.0 * elapsed / static_cast<double>(computed);
  if (statistics.Windows() > 0) {
    timing.nanosecondsPerWindow = 1e9 * elapsed / static_cast<double>(computed * statistics.Windows());
  }
  return timing;
}

// Runs a program with its output thrown away (or captured); the processor
// seconds it used, or -1 when it cannot be started or fails.
double TimeProgram(const std::vector<std::string>& arguments, long* peakKilobytes = nullptr,
                   std::string* output = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr) {
    if (pipe(pipeEnds) != 0) return -1.0;
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) close(pipeEnds[1]);
  if (spawned != 0) {
    if (output != nullptr) close(pipeEnds[0]);
    return -1.0;
  }
  if (output != nullptr) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1.0;
  const double seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  if (peakKilobytes != nullptr) *peakKilobytes = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

std::vector<std::string> ScrmArguments(const Workload& w, long replicates, std::uint32_t seed) {
  char divergence[64];
  std::snprintf(divergence, sizeof divergence, "%.17g", SetupOf(w).DivergenceTime);
  return {"scrm",
          std::to_string(w.n + 1),
          std::to_string(replicates),
          "-I",
          "2",
          std::to_string(w.n),
          "1",
          "-ej",
          divergence,
          "2",
          "1",
          "-r",
          std::to_string(w.recomb),
          std::to_string(w.sites),
          "-l",
          "-1",
          "-seed",
          std::to_string(seed)};
}

// scrm's seconds per replicate, with the replicate count doubled until the
// run lasts `seconds`; -1 when scrm is not installed.
double ScrmPerReplicate(const Workload& w, double seconds) {
  long replicates = 1;
  for (;;) {
    const double elapsed = TimeProgram(ScrmArguments(w, replicates, 12345));
    if (elapsed < 0.0) return -1.0;
    if (elapsed >= seconds || w.singleReplicate) return elapsed / static_cast<double>(replicates);
    replicates *= elapsed > 0.0 ? std::clamp(static_cast<long>(seconds / elapsed) + 1, 2L, 64L) : 64L;
  }
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

// This process's peak resident memory in kB (VmHWM: since the last exec,
// unlike the rusage maximum, which a spawned child inherits from its parent).
long PeakKilobytesOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The limit workload's fast replicate, run in a child process: prints
// "seconds events segmentSlots recordRuns peakKilobytes".
int RunLimitChild() {
  const Workload& w = kWorkloads[std::size(kWorkloads) - 1];
  FastEngine engine;
  RandomStream random(2024);
  WorkloadRun run(w);
  run.params.NumReps = 1;
  Timing timing;
  RunFor(engine, run, random, 0.0, timing);
  const double seconds = timing.seconds;
  std::printf("%.6f %lld %zu %ld %ld\n", seconds, static_cast<long long>(engine.LastGenealogyEvents()),
              engine.SegmentSlots(), static_cast<long>(engine.RecordRuns()), PeakKilobytesOfThisProcess());
  return 0;
}

struct Options {
  bool quick = false;
  bool reference = true;
  bool scrm = true;
  std::vector<std::string> only;
};

void PrintRatio(double numerator, double denominator) {
  if (numerator > 0.0 && denominator > 0.0) {
    std::printf(" %9.1fx", numerator / denominator);
  } else {
    std::printf(" %10s", "-");
  }
}

void PrintTime(double milliseconds) {
  if (milliseconds > 0.0) {
    std::printf(" %11.4f", milliseconds);
  } else {
    std::printf(" %11s", "-");
  }
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--limit-child") return RunLimitChild();
    if (a == "--quick") {
      options.quick = true;
    } else if (a == "--no-reference") {
      options.reference = false;
    } else if (a == "--no-scrm") {
      options.scrm = false;
    } else if (a == "--null-model" && i + 1 < argc) {
      const std::optional<NullModel> model = ParseNullModel(argv[++i]);
      if (!model) {
        std::fprintf(stderr, "--null-model is classic or coalescent\n");
        return 2;
      }
      benchModel = *model;
    } else if (a == "--demography") {
      benchDemography = true;
      benchModel = NullModel::kCoalescent;
    } else if (a == "--outgroup-sequences" && i + 1 < argc) {
      const int m = std::atoi(argv[++i]);
      if (m < 1 || m > kMaxOutgroupSequences) {
        std::fprintf(stderr, "--outgroup-sequences is 1 to %d\n", static_cast<int>(kMaxOutgroupSequences));
        return 2;
      }
      benchOutgroup = static_cast<SmallInt>(m);
      benchModel = NullModel::kCoalescent;
    } else if (a == "--workload" && i + 1 < argc) {
      options.only.emplace_back(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quick] [--no-reference] [--no-scrm] [--null-model MODEL] [--demography] "
                   "[--outgroup-sequences M] [--workload NAME]...\n",
                   argv[0]);
      return 2;
    }
  }
  const double seconds = options.quick ? 0.3 : 2.0;
  const int rounds = 3;

  std::printf("Halvorn simulation engines, %s, %s\n", Today().c_str(), Machine().c_str());
  std::printf(
      "processor time in ms per replicate: fast and reference = the whole replicate (genealogy,\n"
      "weights, placement, sort and the four statistics), scrm = the genealogy alone;\n"
      "ratios = other / fast\n\n");
  std::printf("%-30s %8s %11s %11s %10s %11s %10s %11s %9s %7s\n", "workload", "events", "fast", "reference",
              "ref/fast", "scrm", "scrm/fast", "stats", "ns/window", "allocs");

  for (const Workload& w : kWorkloads) {
    if (!options.only.empty() && std::find(options.only.begin(), options.only.end(), w.name) == options.only.end()) {
      continue;
    }
    Timing fast;
    Timing reference;
    StatisticsTiming statisticsTiming;
    double scrmMilliseconds = -1.0;
    long peakKilobytes = 0;
    std::string limitReport;
    if (w.singleReplicate) {
      std::string output;
      const double elapsed = TimeProgram({"/proc/self/exe", "--limit-child"}, nullptr, &output);
      double childSeconds = 0.0;
      long long events = 0;
      std::size_t slots = 0;
      long runs = 0;
      if (elapsed >= 0.0 && std::sscanf(output.c_str(), "%lf %lld %zu %ld %ld", &childSeconds, &events, &slots, &runs,
                                        &peakKilobytes) == 5) {
        fast.seconds = childSeconds;
        fast.replicates = 1;
        fast.events = events;
        char text[200];
        std::snprintf(text, sizeof text,
                      "  limit: peak memory %.1f MB (whole process), %zu segment slots, %ld record runs\n",
                      static_cast<double>(peakKilobytes) / 1024.0, slots, runs);
        limitReport = text;
      }
      if (options.reference) {
        ReferenceEngine engine;
        RandomStream random(2024);
        WorkloadRun run(w);
        run.params.NumReps = 1;
        RunFor(engine, run, random, 0.0, reference);
      }
    } else {
      FastEngine fastEngine;
      ReferenceEngine referenceEngine;
      RandomStream fastRandom(7);
      RandomStream referenceRandom(8);
      WorkloadRun run(w);
      // Warm-up: the storage grows to what the workload needs.
      Timing warmUp;
      RunFor(fastEngine, run, fastRandom, 0.2 * seconds, warmUp);
      if (options.reference) RunFor(referenceEngine, run, referenceRandom, 0.0, warmUp);
      for (int round = 0; round < rounds; ++round) {
        RunFor(fastEngine, run, fastRandom, seconds / rounds, fast);
        if (options.reference) RunFor(referenceEngine, run, referenceRandom, seconds / rounds, reference);
      }
      ReplicateStatistics statistics;
      statistics.Prepare(w);
      statisticsTiming = TimeStatistics(fastEngine, w, fastRandom, statistics, seconds / rounds);
    }
    if (options.scrm) {
      const double perReplicate = ScrmPerReplicate(w, seconds);
      scrmMilliseconds = perReplicate > 0.0 ? 1000.0 * perReplicate : -1.0;
    }
    std::printf("%-30s %8.0f", w.name, fast.EventsPerReplicate());
    PrintTime(fast.MillisecondsPerReplicate());
    PrintTime(reference.MillisecondsPerReplicate());
    PrintRatio(reference.MillisecondsPerReplicate(), fast.MillisecondsPerReplicate());
    PrintTime(scrmMilliseconds);
    PrintRatio(scrmMilliseconds, fast.MillisecondsPerReplicate());
    if (w.singleReplicate) {
      std::printf(" %11s %9s %7s\n", "-", "-", "-");
    } else {
      PrintTime(statisticsTiming.millisecondsPerTable);
      std::printf(" %9.2f %7llu\n", statisticsTiming.nanosecondsPerWindow,
                  static_cast<unsigned long long>(fast.allocations));
    }
    std::printf("%s", limitReport.c_str());
    std::fflush(stdout);
  }
  std::printf(
      "\nevents: mean events per genealogy of the fast engine; stats: ms per replicate of the four\n"
      "statistics alone (part of the fast column), ns/window: the same per window tested;\n"
      "allocs: heap allocations during the fast engine's timed replicates (after a warm-up);\n"
      "replicates: fast %s, reference as many as fit\n",
      options.quick ? "0.3 s" : "2 s");
  return 0;
}

}  // namespace
}  // namespace halvorn

int main(int argc, char** argv) { return halvorn::Main(argc, argv); }
