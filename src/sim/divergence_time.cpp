#include "sim/divergence_time.h"

#include <stdexcept>

namespace halvorn {

double EstimateDivergenceTime(SmallInt numSequences, LongInt numPoly, LongInt numFixed) {
  if (numSequences < 2) {
    throw std::invalid_argument("divergence time needs at least two ingroup sequences");
  }
  if (numPoly < 1) {
    throw std::invalid_argument("divergence time needs at least one polymorphism");
  }
  double s1 = 0.0;
  double s2 = 0.0;
  for (long i = 2; i <= numSequences; ++i) {
    const long double term1 = 2.0L / static_cast<long double>(i - 1);
    const long double term2 = 2.0L / static_cast<long double>(i * (i - 1));
    s1 = static_cast<double>(static_cast<long double>(s1) + term1);
    s2 = static_cast<double>(static_cast<long double>(s2) + term2);
  }
  const long double ratio = static_cast<long double>(numFixed) / static_cast<long double>(numPoly);
  const double q = static_cast<double>(ratio * static_cast<long double>(s1));
  return static_cast<double>((static_cast<long double>(s2) + static_cast<long double>(q)) / 2.0L - 1.0L);
}

}  // namespace halvorn
