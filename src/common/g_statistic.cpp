#include "common/g_statistic.h"

#include <array>
#include <cmath>

namespace halvorn {
namespace {

// f * ln f for the small arguments that window tables meet; filled once with
// exactly the values the direct formula gives.
constexpr long kTableSize = 4096;

const std::array<long double, kTableSize>& FlnfTable() {
  static const std::array<long double, kTableSize> table = [] {
    std::array<long double, kTableSize> t{};
    for (long f = 1; f < kTableSize; ++f) {
      const long double x = static_cast<long double>(f);
      t[static_cast<std::size_t>(f)] = std::log(x) * x;
    }
    return t;
  }();
  return table;
}

}  // namespace

long double FLNF(long f) {
  if (f <= 0) return 0.0L;
  if (f < kTableSize) return FlnfTable()[static_cast<std::size_t>(f)];
  const long double x = static_cast<long double>(f);
  return std::log(x) * x;
}

long double WindowG(long a, long w, long numPoly, long numFixed) {
  const long b = w - a;
  const long c = numPoly - a;
  const long d = numFixed - b;
  long double g = FLNF(a);
  g += FLNF(b);
  g += FLNF(c);
  g += FLNF(d);
  g += FLNF(a + b + c + d);
  g -= FLNF(a + b);
  g -= FLNF(c + d);
  g -= FLNF(a + c);
  g -= FLNF(b + d);
  return 2.0L * g;
}

}  // namespace halvorn
