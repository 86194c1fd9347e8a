#include "cli/terminal_progress.h"

#include <cmath>
#include <cstdio>

namespace halvorn {
namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawInterval = 0.1;

}  // namespace

std::string Duration(double seconds) {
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
  const int filled = static_cast<int>(static_cast<long long>(k) * kBarWidth / numReps);
  std::array<char, 64> head{};
  std::snprintf(head.data(), head.size(), "R %d/%d (%g) [", r, numRecomb, recomb);
  std::string line = head.data();
  line += std::string(static_cast<std::size_t>(filled), '#');
  line += std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] " + std::to_string(k) + "/" + std::to_string(numReps) + "  " + Duration(elapsed) + " elapsed";
  if (k < numReps) {
    line += ", ";
    line += k > 0 ? Duration(elapsed * static_cast<double>(numReps - k) / static_cast<double>(k)) : "?";
    line += " left";
  }
  return line;
}

void TerminalProgress::ParameterStarted(int r) {
  start_ = seconds_();
  lastDraw_ = start_;
  Draw(r, 0);
}

void TerminalProgress::ReplicateDone(int r, LongInt k) {
  const double now = seconds_();
  if (k < params_.NumReps && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  Draw(r, k);
}

void TerminalProgress::ParameterDone(int /*r*/) { err_ << '\n' << std::flush; }

void TerminalProgress::Draw(int r, LongInt k) {
  const std::string line = ProgressLine(r, params_.NumRecomb, params_.RecombArray[static_cast<std::size_t>(r)], k,
                                        params_.NumReps, lastDraw_ - start_);
  // Clear to the end of the line: a shorter line must not leave the tail of a longer one.
  err_ << '\r' << line << "\x1b[K" << std::flush;
}

}  // namespace halvorn
