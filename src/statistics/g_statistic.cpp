#include "statistics/g_statistic.h"

#include <array>
#include <cmath>

namespace halvorn {
namespace {

// f * ln f, the logarithm first, from the run-time library. The argument goes
// through a volatile so that the compiler never folds a logarithm of a
// constant at compile time: its own correctly rounded value differs from the
// library's in the last bit for some arguments (3, 6, 7, ...), and a table
// folded that way would disagree with the values computed at run time.
long double DirectFlnf(long f) {
  volatile long double stored = static_cast<long double>(f);
  const long double x = stored;
  return std::log(x) * x;
}

// f * ln f for the small arguments that window tables meet; filled once at
// run time with exactly the values DirectFlnf gives.
constexpr long kTableSize = 4096;

const std::array<long double, kTableSize>& FlnfTable() {
  static const std::array<long double, kTableSize> table = [] {
    std::array<long double, kTableSize> t{};
    for (long f = 1; f < kTableSize; ++f) t[static_cast<std::size_t>(f)] = DirectFlnf(f);
    return t;
  }();
  return table;
}

}  // namespace

long double FLNF(long f) {
  if (f <= 0) return 0.0L;
  if (f < kTableSize) return FlnfTable()[static_cast<std::size_t>(f)];
  return DirectFlnf(f);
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
