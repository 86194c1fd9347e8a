/*
 * Reports a scan's progress on a stream: one line rewritten in place on a terminal, or separate
 * lines, further apart, elsewhere. The constructor starts the clock, Show limits how often a line
 * appears, and Finish closes the terminal line.
 */
#include "cli/scan_progress.h"

#include <cmath>

#include "cli/terminal_progress.h"

namespace halvorn {

std::string ScanProgressLine(std::size_t done, std::size_t total, double replicatesPerSecond, double elapsed,
                             std::optional<long long> drawn) {
  std::string line = std::to_string(done) + " of " + std::to_string(total) + " genes, " +
                     (drawn ? std::to_string(*drawn) + " replicates drawn, " : std::string()) +
                     std::to_string(std::llround(replicatesPerSecond)) + " replicates/s, " + Duration(elapsed) +
                     " spent";
  return line;
}

// `enabled_` tests the clock that `seconds_` moves from, so it has to be declared first in the
// class. Without a clock nothing is shown.
ScanProgress::ScanProgress(std::ostream& err, bool terminal, bool quiet, std::function<double()> steadySeconds,
                           std::size_t total, std::size_t alreadyDone, bool showDrawn)
    : err_(err),
      terminal_(terminal),
      enabled_(!quiet && static_cast<bool>(steadySeconds)),
      seconds_(std::move(steadySeconds)),
      total_(total),
      startDone_(alreadyDone),
      done_(alreadyDone),
      showDrawn_(showDrawn) {
  if (enabled_) start_ = lastShown_ = seconds_();
}

void ScanProgress::Show(long long replicates, bool force) {
  if (!enabled_) return;
  const double now = seconds_();
  const double interval = terminal_ ? 1.0 : 30.0;
  if (!force && now - lastShown_ < interval) return;
  lastShown_ = now;
  const double elapsed = now - start_;
  const double rate = elapsed > 0.0 ? static_cast<double>(replicates) / elapsed : 0.0;
  std::string line =
      "Scan: " + ScanProgressLine(done_, total_, rate, elapsed, showDrawn_ ? std::optional(replicates) : std::nullopt);
  // Only genes finished since the start set the pace: begun at 40 of 100 and now at 60 after 600
  // s, each took 30 s, so 40 more need about 1200 s.
  const std::size_t doneHere = done_ - startDone_;
  if (doneHere > 0 && done_ < total_) {
    line +=
        ", about " + Duration(elapsed / static_cast<double>(doneHere) * static_cast<double>(total_ - done_)) + " left";
  }
  if (terminal_) {
    // Returns to the line's start and erases what a longer earlier line left behind.
    err_ << '\r' << line << "\x1b[K";
  } else {
    err_ << line << '\n';
  }
  err_.flush();
  shown_ = true;
}

void ScanProgress::Finish(long long replicates) {
  if (!enabled_) return;
  // Elsewhere each line already ended with its own newline.
  if (terminal_) {
    Show(replicates, true);
    err_ << '\n';
    err_.flush();
  }
}

}  // namespace halvorn
