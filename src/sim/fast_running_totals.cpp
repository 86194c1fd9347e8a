#include "sim/fast_running_totals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace halvorn {

namespace {

// Whether a step of weight w from total t > 0 stays in t's binade with room
// to spare, so that it moves t by the same amount as every other such step
// from that binade. Sets top (2^(e+1) for 2^e <= t < 2^(e+1)) and unit (the
// 64-bit spacing there, 2^(e-52)). Totals too small or too large for these
// powers of two to be normal numbers are summed site by site.
inline bool StaysInBinade(double t, double w, double& top, double& unit) {
  if (!(t > 0.0) || !(w >= 0.0)) return false;
  const std::uint64_t biased = std::bit_cast<std::uint64_t>(t) >> 52;  // t > 0: no sign bit
  if (biased < 64 || biased >= 2046) return false;
  top = std::bit_cast<double>((biased + 1) << 52);
  unit = std::bit_cast<double>((biased - 52) << 52);
  return (static_cast<long double>(t) + static_cast<long double>(w)) + 2.0L * unit < top;
}

}  // namespace

void FastRunningTotals::Reset() {
  pieces_.clear();
  lasts_.clear();
  sites_ = 0;
  total_ = 0.0;
}

void FastRunningTotals::AddPiece(LongInt count, double first, double step) {
  const double last = static_cast<double>(static_cast<long double>(first) +
                                          static_cast<long double>(count - 1) * static_cast<long double>(step));
  pieces_.push_back(Piece{sites_ + 1, count, first, step});
  lasts_.push_back(last);
  sites_ += count;
  total_ = last;
}

void FastRunningTotals::Append(LongInt count, double w) {
  while (count > 0) {
    const double t = total_;
    const double next = StoreSum(t, w);
    if (next == t) {
      // The total no longer moves: it stays at t for every remaining site.
      AddPiece(count, t, 0.0);
      return;
    }
    double top = 0.0;
    double unit = 0.0;
    const bool regular = StaysInBinade(t, w, top, unit);
    AddPiece(1, next, 0.0);
    --count;
    if (!regular || count == 0) continue;
    double nextTop = 0.0;
    double nextUnit = 0.0;
    if (!StaysInBinade(next, w, nextTop, nextUnit) || nextTop != top) continue;
    // Both steps inside one binade: from `next` on every step that stays in
    // it adds the same amount d.
    const double d = StoreSum(next, w) - next;  // exact: both lie in the binade
    // Steps from next + i * d, i = 0..j-1, all stay in the binade while
    // next + i * d + w + 2 unit < top.
    const long double room =
        static_cast<long double>(top) - 2.0L * unit - static_cast<long double>(w) - static_cast<long double>(next);
    long double j = std::floor(room / static_cast<long double>(d));
    if (j > static_cast<long double>(count)) j = static_cast<long double>(count);
    LongInt steps = static_cast<LongInt>(j);
    auto fits = [&](LongInt i) {
      const long double from = static_cast<long double>(next) + static_cast<long double>(i) * d;
      return from + static_cast<long double>(w) + 2.0L * unit < top;
    };
    while (steps > 0 && !fits(steps - 1)) --steps;
    if (steps == 0) steps = 1;  // the step from next itself fits (checked above)
    AddPiece(steps, static_cast<double>(static_cast<long double>(next) + d), d);
    count -= steps;
  }
}

LongInt FastRunningTotals::FindSite(double x) const {
  // The first piece whose last total exceeds x: a bisection whose steps
  // are selected by masks, not branches (the draws make every comparison a
  // coin toss that a branch would mispredict half the time). The answer
  // lies in [base, base + size] throughout.
  const double* lasts = lasts_.data();
  std::size_t base = 0;
  std::size_t size = lasts_.size();
  if (size == 0) return 0;
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t below = std::size_t{0} - static_cast<std::size_t>(lasts[base + half - 1] <= x);
    base += half & below;
    size -= half;
  }
  const std::size_t index = base + static_cast<std::size_t>(lasts[base] <= x);
  if (index == lasts_.size()) return 0;
  const Piece& piece = pieces_[index];
  if (piece.first > x) return piece.firstSite;
  // first <= x < last, so step > 0 and x - first is exact (one binade): the
  // first i with first + i * step > x, from an estimate put right exactly.
  const double first = piece.first;
  const double step = piece.step;
  LongInt i = static_cast<LongInt>((x - first) / step) + 1;
  i = std::clamp<LongInt>(i, 1, piece.count - 1);
  while (i > 1 && first + static_cast<double>(i - 1) * step > x) --i;
  while (first + static_cast<double>(i) * step <= x) ++i;
  return piece.firstSite + i;
}

void FastRunningTotals::WriteSites(std::span<double> totals) const {
  for (const Piece& p : pieces_) {
    for (LongInt i = 0; i < p.count; ++i) {
      totals[static_cast<std::size_t>(p.firstSite + i)] = static_cast<double>(
          static_cast<long double>(p.first) + static_cast<long double>(i) * static_cast<long double>(p.step));
    }
  }
}

}  // namespace halvorn
