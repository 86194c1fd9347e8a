// The progress of a scan on standard error: genes done of all, replicates
// per second, the time spent and an estimate of the time left. On a
// terminal one line redrawn in place at most once a second; elsewhere (a
// cluster's log) a plain line every 30 seconds. Nothing with --quiet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace halvorn {

// "12 of 40 genes, 3400 replicates/s, 1:12 spent, about 3:40 left" (no line end).
// With `drawn` (adaptive replicates, whose total is unknown) the replicates
// drawn so far follow the genes: "12 of 40 genes, 81234 replicates drawn, ...".
std::string ScanProgressLine(std::size_t done, std::size_t total, double replicatesPerSecond, double elapsed,
                             std::optional<long long> drawn = std::nullopt);

class ScanProgress {
 public:
  ScanProgress(std::ostream& err, bool terminal, bool quiet, std::function<double()> steadySeconds, std::size_t total,
               std::size_t alreadyDone, bool showDrawn = false);

  // A gene finished (filed) in this process.
  void GeneFiled() { ++done_; }
  // Shows the line when it is due; `replicates` is the count drawn in this process so far.
  void Show(long long replicates, bool force = false);
  // Ends the display (a terminal's line gets its line end).
  void Finish(long long replicates);

 private:
  std::ostream& err_;
  bool terminal_;
  bool enabled_;
  std::function<double()> seconds_;
  std::size_t total_;
  std::size_t startDone_;
  std::size_t done_;
  double start_ = 0.0;
  double lastShown_ = 0.0;
  bool shown_ = false;
  bool showDrawn_ = false;
};

}  // namespace halvorn
