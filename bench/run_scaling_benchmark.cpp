// Wall time of whole significance runs on 1, 2, ... threads, per named
// workload (bench_workloads.h), by the run Halvorn ships (RunSignificance):
// the engine's preparation, every replicate, the statistics, the counts and
// an observer on the calling thread, with the workers started and joined.
//
// For each workload the replicate count is set so that one thread takes
// about --seconds; then every thread count runs in turn, --rounds times
// (interleaved, so that a change in the machine's load touches all alike),
// and the fastest round of each stands. From the speed-up S on N threads the
// serial fraction f = (N / S - 1) / (N - 1) follows (Amdahl's law solved for
// f, the Karp-Flatt metric): the share of one thread's time that did not
// spread. The genealogy-bound workloads also run with independent streams,
// and their P-values are compared with the one stream's (a two-proportion z
// score per test: the two modes draw different replicates of one model).
//
// Usage: halvorn_scaling_bench [--seconds S] [--rounds K] [--threads N]...
//                              [--workload NAME]...
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_workloads.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "observed/observed_statistics.h"
#include "significance/run_results.h"
#include "significance/run_settings.h"
#include "significance/significance_run.h"
#include "sim/simulation_engines.h"

namespace halvorn {
namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The workload's counts in an order drawn once from a fixed stream, so that
// the P-values lie inside (0, 1) and two modes can be compared.
std::string ShuffledPattern(const Workload& w) {
  std::string pattern =
      std::string(static_cast<std::size_t>(w.poly), 'P') + std::string(static_cast<std::size_t>(w.fixed), 'F');
  RandomStream random(20261217);
  for (std::size_t i = pattern.size() - 1; i > 0; --i) {
    const auto j = static_cast<std::size_t>(random.Raw() % (i + 1));
    std::swap(pattern[i], pattern[j]);
  }
  return pattern;
}

// Counts the replicates the calling thread hears of, as a front end would.
class CountingObserver final : public RunObserver {
 public:
  void ReplicateDone(int /*r*/, LongInt /*k*/) override { ++done_; }
  std::int64_t Done() const { return done_; }

 private:
  std::int64_t done_ = 0;
};

struct RunTiming {
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  TailCounts counts;
};

class WorkloadRuns {
 public:
  explicit WorkloadRuns(const Workload& w)
      : observed_(ObservedDataFromPattern(ShuffledPattern(w))), stats_(ComputeObservedStatistics(observed_)) {
    params_.NumSequences = w.n;
    params_.NumSites = w.sites;
    params_.NumRecomb = 1;
    params_.RecombArray[1] = w.recomb;
    params_.NumReps = 1;
  }

  void SetReplicates(LongInt reps) { params_.NumReps = reps; }
  LongInt Replicates() const { return params_.NumReps; }

  RunTiming Time(int threads, StreamMode mode) {
    RunSettings settings;
    settings.threads = threads;
    settings.streams = mode;
    settings.seed = 12345;
    auto engine = MakeFastSimulator();
    RandomStream random(12345);
    CountingObserver observer;
    RunTiming timing;
    const double start = WallSeconds();
    const double cpuStart = CpuSeconds();
    timing.counts = RunSignificance(params_, observed_, stats_, *engine, random, *results_, observer, settings).counts;
    timing.seconds = WallSeconds() - start;
    timing.cpuSeconds = CpuSeconds() - cpuStart;
    if (observer.Done() != params_.NumReps) std::fprintf(stderr, "the run did not finish\n");
    return timing;
  }

 private:
  ObservedData observed_;
  ObservedStatistics stats_;
  RunParameters params_;
  std::unique_ptr<RunResults> results_ = std::make_unique<RunResults>();
};

bool GenealogyBound(const Workload& w) { return w.poly + w.fixed < 200; }

// z of the difference between two shares of n replicates each.
double TwoProportionZ(LongInt a, LongInt b, LongInt n) {
  const double pa = static_cast<double>(a) / n;
  const double pb = static_cast<double>(b) / n;
  const double pooled = (pa + pb) / 2.0;
  const double se = std::sqrt(2.0 * pooled * (1.0 - pooled) / n);
  return se > 0.0 ? (pa - pb) / se : 0.0;
}

double LoadAverage() {
  double load = -1.0;
  std::ifstream file("/proc/loadavg");
  file >> load;
  return load;
}

struct Options {
  double seconds = 3.0;
  int rounds = 3;
  std::vector<int> threads;
  std::vector<std::string> only;
};

void MeasureMode(const Workload& w, WorkloadRuns& runs, StreamMode mode, const Options& options,
                 std::vector<RunTiming>& best) {
  best.resize(options.threads.size());
  for (RunTiming& b : best) b.seconds = 1e300;
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t i = 0; i < options.threads.size(); ++i) {
      const RunTiming t = runs.Time(options.threads[i], mode);
      if (t.seconds < best[i].seconds) best[i] = t;
    }
  }
  const double one = best[0].seconds;
  for (std::size_t i = 0; i < options.threads.size(); ++i) {
    const int n = options.threads[i];
    const double speedUp = one / best[i].seconds;
    std::printf("%-30s %-11s %7d %8d %10.3f %8.3f %8.2fx", w.name, StreamModeName(mode).c_str(), runs.Replicates(), n,
                best[i].seconds, best[i].cpuSeconds, speedUp);
    if (n > 1) {
      std::printf(" %8.3f\n", (n / speedUp - 1.0) / (n - 1.0));
    } else {
      std::printf(" %8s\n", "-");
    }
  }
  std::fflush(stdout);
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      options.seconds = std::stod(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      options.rounds = std::stoi(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      options.threads.push_back(std::stoi(argv[++i]));
    } else if (a == "--workload" && i + 1 < argc) {
      options.only.emplace_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--rounds K] [--threads N]... [--workload NAME]...\n", argv[0]);
      return 2;
    }
  }
  // One thread first (the speed-ups' base), then the counts asked for, or
  // every count up to the processors this process may use (at least 2).
  std::vector<int> counts{1};
  if (options.threads.empty()) {
    for (int n = 2; n <= std::max(2, DefaultThreadCount()); ++n) counts.push_back(n);
  }
  for (int n : options.threads) {
    if (n > 1) counts.push_back(n);
  }
  options.threads = counts;

  const std::time_t now = std::time(nullptr);
  char today[32];
  std::strftime(today, sizeof today, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("Halvorn run scaling, %s, %s, %d processors for this process, load average %.2f\n", today,
              Machine().c_str(), DefaultThreadCount(), LoadAverage());
  std::printf(
      "seconds: wall time of one whole run (the fastest of %d rounds), cpu s: the processor time of all its threads;\n"
      "speed-up S = one thread's seconds / N threads' seconds; serial = (N/S - 1)/(N - 1)\n\n",
      options.rounds);
  std::printf("%-30s %-11s %7s %8s %10s %8s %9s %8s\n", "workload", "streams", "reps", "threads", "seconds", "cpu s",
              "speed-up", "serial");

  for (const Workload& w : kWorkloads) {
    if (w.singleReplicate) continue;
    if (!options.only.empty() && std::find(options.only.begin(), options.only.end(), w.name) == options.only.end()) {
      continue;
    }
    WorkloadRuns runs(w);
    // Calibrate: replicates for about `seconds` on one thread, the run's
    // fixed cost (preparing the engine and the statistics) set apart.
    runs.SetReplicates(5);
    const double fixed = runs.Time(1, StreamMode::kOneStream).seconds;
    runs.SetReplicates(10);
    double perReplicate = std::max(1e-7, runs.Time(1, StreamMode::kOneStream).seconds - fixed) / 5.0;
    const auto probe = static_cast<LongInt>(std::clamp(0.3 / perReplicate, 20.0, 100000.0));
    runs.SetReplicates(probe);
    perReplicate = std::max(1e-7, runs.Time(1, StreamMode::kOneStream).seconds - fixed) / (probe - 5);
    runs.SetReplicates(static_cast<LongInt>(std::clamp((options.seconds - fixed) / perReplicate, 50.0, 100000.0)));

    std::vector<RunTiming> oneStream;
    MeasureMode(w, runs, StreamMode::kOneStream, options, oneStream);
    if (!GenealogyBound(w)) continue;
    std::vector<RunTiming> independent;
    MeasureMode(w, runs, StreamMode::kIndependent, options, independent);
    const TailCounts& a = oneStream[0].counts;
    const TailCounts& b = independent[0].counts;
    const LongInt n = runs.Replicates();
    std::printf(
        "%-30s P one/independent: max G %.3f/%.3f (z %+.2f), runs %.3f/%.3f (z %+.2f), K-S %.3f/%.3f (z %+.2f), avg G "
        "%.3f/%.3f (z %+.2f)\n",
        w.name, static_cast<double>(a.MaxGTailCount[1]) / n, static_cast<double>(b.MaxGTailCount[1]) / n,
        TwoProportionZ(a.MaxGTailCount[1], b.MaxGTailCount[1], n), static_cast<double>(a.RunsTailCount[1]) / n,
        static_cast<double>(b.RunsTailCount[1]) / n, TwoProportionZ(a.RunsTailCount[1], b.RunsTailCount[1], n),
        static_cast<double>(a.KSTailCount[1]) / n, static_cast<double>(b.KSTailCount[1]) / n,
        TwoProportionZ(a.KSTailCount[1], b.KSTailCount[1], n), static_cast<double>(a.AvgGTailCount[1]) / n,
        static_cast<double>(b.AvgGTailCount[1]) / n, TwoProportionZ(a.AvgGTailCount[1], b.AvgGTailCount[1], n));
    std::fflush(stdout);
  }
  std::printf("\nload average at the end %.2f\n", LoadAverage());
  return 0;
}

}  // namespace
}  // namespace halvorn

int main(int argc, char** argv) { return halvorn::Main(argc, argv); }
