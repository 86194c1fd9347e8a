// The running totals of per-site weights, T[s] = T[s - 1] + w[s] with each
// sum formed in extended precision and rounded to a 64-bit real, held as
// pieces instead of site by site.
//
// Over a stretch of sites of one weight w >= 0, once the total lies in one
// binade [2^e, 2^(e+1)) and a step from it cannot leave that binade, adding
// w (rounded first to the extended grid of the binade, then to the 64-bit
// grid) moves the total by the same amount at every step; only a tie at the
// second rounding can make the first such step differ from the rest. So the
// totals form arithmetic progressions, each found from two exact steps and
// extended in one multiplication, and exact single steps bridge the rest
// (the first sites, binade crossings). A piece holds count totals, first +
// i * step for i = 0..count-1, at sites firstSite + i; every value is exact.
// Finding the site of a draw is a bisection over the pieces and a division
// within one. Storage is reused from replicate to replicate.
#pragma once

#include <span>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

class FastRunningTotals {
 public:
  // Room for `pieces` pieces before the table grows.
  void Reserve(std::size_t pieces) {
    pieces_.reserve(pieces);
    lasts_.reserve(pieces);
  }

  // No sites yet; the total before site 1 is 0.
  void Reset();

  // Appends `count` sites of weight w after the last one (w >= 0; a
  // negative weight is summed site by site).
  void Append(LongInt count, double w);

  LongInt Sites() const { return sites_; }
  double Total() const { return total_; }

  // The site s with T[s - 1] <= x < T[s], for 0 <= x < Total(): the totals
  // never decrease (all weights >= 0), so the first site whose total
  // exceeds x.
  LongInt FindSite(double x) const;

  // T[1..Sites()] into entries 1..Sites() (tests).
  void WriteSites(std::span<double> totals) const;

  // Checks that the pieces follow one another from site 1 to Sites(), each
  // with at least one site, that each piece's last total is first + (count
  // - 1) * step as stored, that the totals never decrease and that Total()
  // is the last one; throws std::logic_error (tests only).
  void Verify() const;

 private:
  struct Piece {
    LongInt firstSite;
    LongInt count;
    double first;
    double step;
  };

  void AddPiece(LongInt count, double first, double step);

  std::vector<Piece> pieces_;
  std::vector<double> lasts_;  // per piece: first + (count - 1) * step, for the bisection
  LongInt sites_ = 0;
  double total_ = 0.0;
};

}  // namespace halvorn
