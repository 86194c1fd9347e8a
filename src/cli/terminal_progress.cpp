/*
 * Formats progress text and limits how often it is written. For each parameter the run calls
 * ParameterStarted, then ReplicateDone as replicates finish, then ParameterDone; the three share
 * the start times and the time of the last draw, read from the clock passed in. Draw takes
 * lastDraw_ as the current time, so it must be set before each call. The text functions keep no
 * state.
 */
#include "cli/terminal_progress.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace halvorn {
namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawInterval = 0.1;
constexpr double kPlainInterval = 30.0;

}  // namespace

std::string Duration(double seconds) {
  // Rounding comes before the format is chosen, so 3599.6 seconds gives "1:00:00" and not "60:00";
  // 3725 gives "1:02:05". Zero, negative and NaN values all give "0:00", since none compares above
  // zero.
  const long long total = seconds > 0.0 ? std::llround(seconds) : 0;
  std::array<char, 32> text{};
  if (total >= 3600) {
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text.data(), text.size(), "%lld:%02lld", total / 60, total % 60);
  }
  return text.data();
}

std::string ProgressLine(int r, int numRecomb, double recomb, LongInt k, LongInt numReps, double elapsed) {
  // Rounds down, so the bar fills only at the last replicate: 999 of 1000 gives 29 marks of 30.
  // Needs numReps above 0 and k from 0 to numReps, or the count of dots below turns negative.
  const int filled = static_cast<int>(static_cast<long long>(k) * kBarWidth / numReps);
  std::array<char, 64> head{};
  std::snprintf(head.data(), head.size(), "R %d/%d (%g) [", r, numRecomb, recomb);
  std::string line = head.data();
  line += std::string(static_cast<std::size_t>(filled), '#');
  line += std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] " + std::to_string(k) + "/" + std::to_string(numReps) + "  " + Duration(elapsed) + " elapsed";
  if (k < numReps) {
    line += ", ";
    // Assumes the remaining replicates take the average time so far: 250 of 1000 in 10 seconds
    // leaves 10 * 750 / 250 = 30 seconds. At k = 0 there is no average and the division is
    // avoided.
    line += k > 0 ? Duration(elapsed * static_cast<double>(numReps - k) / static_cast<double>(k)) : "?";
    line += " left";
  }
  return line;
}

std::string AdaptiveProgressLine(int r, int numRecomb, double recomb, LongInt k, LongInt cap, double elapsed) {
  std::array<char, 64> head{};
  std::snprintf(head.data(), head.size(), "R %d/%d (%g) ", r, numRecomb, recomb);
  std::string line = head.data();
  line += std::to_string(k) + " replicates (adaptive, at most " + std::to_string(cap) + ")";
  if (elapsed > 0.0) line += ", " + std::to_string(std::llround(static_cast<double>(k) / elapsed)) + " replicates/s";
  return line + "  " + Duration(elapsed) + " elapsed";
}

std::string TotalLeftText(int numRecomb, LongInt numReps, long long done, double elapsed) {
  // Two parameters of 1000 replicates with 500 done in 20 seconds leave 20 * 1500 / 500 = 60
  // seconds, shown as "1:00".
  const long long total = static_cast<long long>(numRecomb) * numReps;
  if (numRecomb < 2 || done <= 0 || done >= total) return "";
  return ", " + Duration(elapsed * static_cast<double>(total - done) / static_cast<double>(done)) + " left in all";
}

void TerminalProgress::ParameterStarted(int r) {
  start_ = seconds_();
  lastReplicate_ = 0;
  // A negative runStart_ marks a run not yet started, so the clock must not give negative times.
  // In a log lastDraw_ is set only here and at each line written, so the interval carries over
  // from one parameter to the next.
  if (runStart_ < 0.0) {
    runStart_ = start_;
    lastDraw_ = start_;
  }
  if (terminal_) {
    lastDraw_ = start_;
    Draw(r, 0);
  }
}

void TerminalProgress::ReplicateDone(int r, LongInt k) {
  lastReplicate_ = k;
  const double now = seconds_();
  // On a terminal a parameter's last replicate is always drawn; in a log only the interval counts.
  const double interval = terminal_ ? kRedrawInterval : kPlainInterval;
  if ((k < params_.NumReps || !terminal_) && now - lastDraw_ < interval) return;
  lastDraw_ = now;
  Draw(r, k);
}

void TerminalProgress::ParameterDone(int r) {
  if (!terminal_) return;
  // A parameter that stopped before its cap: its line ends with the replicates it used.
  if (adaptive_ && lastReplicate_ < params_.NumReps) {
    lastDraw_ = seconds_();
    Draw(r, lastReplicate_);
  }
  err_ << '\n' << std::flush;
}

void TerminalProgress::Draw(int r, LongInt k) {
  // Parameters count from 1 and earlier ones count as complete: r = 3, k = 200 with 1000
  // replicates each gives 2200.
  const long long done = static_cast<long long>(r - 1) * params_.NumReps + k;
  const double recomb = params_.RecombArray[static_cast<std::size_t>(r)];
  const std::string line =
      adaptive_ ? AdaptiveProgressLine(r, params_.NumRecomb, recomb, k, params_.NumReps, lastDraw_ - start_)
                : ProgressLine(r, params_.NumRecomb, recomb, k, params_.NumReps, lastDraw_ - start_) +
                      TotalLeftText(params_.NumRecomb, params_.NumReps, done, lastDraw_ - runStart_);
  if (terminal_) {
    // Clear to the end of the line: a shorter line must not leave the tail of a longer one.
    err_ << '\r' << line << "\x1b[K" << std::flush;
  } else {
    err_ << "halvorn run: " << line << '\n' << std::flush;
  }
}

}  // namespace halvorn
