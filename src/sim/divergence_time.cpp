/*
 * Turns counts of polymorphisms and fixed differences into the time at which ingroup and outgroup
 * enter one ancestral population, for one gene or for many pooled. Both estimates take their tree
 * lengths from LengthsOf and stay on the clock where a pair coalesces at rate 1; two thin wrappers
 * convert the result to the simulation's clock. Nothing is kept between calls, and counts that
 * would make a divisor zero throw before the division.
 */
#include "sim/divergence_time.h"

#include <stdexcept>

namespace halvorn {

namespace {

struct TreeLengths {
  double s1 = 0.0;  // expected total branch length, pair rate 1
  double s2 = 0.0;  // expected time to the common ancestor, pair rate 1
};

// Each term in extended precision, each running sum stored as a 64-bit real.
TreeLengths LengthsOf(long n) {
  // An n of 1 skips the loop and leaves both lengths at 0; n = 3 gives s1 = 2 + 1 = 3 and s2 = 1 +
  // 1/3.
  TreeLengths lengths;
  for (long i = 2; i <= n; ++i) {
    const long double term1 = 2.0L / static_cast<long double>(i - 1);
    const long double term2 = 2.0L / static_cast<long double>(i * (i - 1));
    lengths.s1 = static_cast<double>(static_cast<long double>(lengths.s1) + term1);
    lengths.s2 = static_cast<double>(static_cast<long double>(lengths.s2) + term2);
  }
  return lengths;
}

}  // namespace

double EstimateDivergenceTime(SmallInt numSequences, LongInt numPoly, LongInt numFixed, SmallInt numOutgroup) {
  if (numSequences < 2) {
    throw std::invalid_argument("divergence time needs at least two ingroup sequences");
  }
  if (numPoly < 1) {
    throw std::invalid_argument("divergence time needs at least one polymorphism");
  }
  if (numOutgroup < 1) throw std::invalid_argument("divergence time needs at least one outgroup sequence");
  const TreeLengths lengths = LengthsOf(numSequences);
  const double s1 = lengths.s1;
  const double s2 = lengths.s2;
  // 0 for one outgroup sequence: adding it changes no bit.
  const double outgroupS2 = LengthsOf(numOutgroup).s2;
  // With n = 2, 10 polymorphisms, 20 fixed differences and one outgroup sequence, s1 = 2, s2 = 1,
  // q = 2 * 2 = 4 and the result is (1 + 0 + 4) / 2 - 1 = 1.5.
  const long double ratio = static_cast<long double>(numFixed) / static_cast<long double>(numPoly);
  const double q = static_cast<double>(ratio * static_cast<long double>(s1));
  return static_cast<double>(
      (static_cast<long double>(s2) + static_cast<long double>(outgroupS2) + static_cast<long double>(q)) / 2.0L -
      1.0L);
}

double SimulationDivergenceTime(NullModel model, SmallInt numSequences, LongInt numPoly, LongInt numFixed,
                                SmallInt numOutgroup) {
  const double estimate = EstimateDivergenceTime(numSequences, numPoly, numFixed, numOutgroup);
  return model == NullModel::kCoalescent ? estimate / 2.0 : estimate;
}

double PooledDivergenceEstimate(std::span<const GeneCounts> genes) {
  long double fixed = 0.0L;
  long double theta = 0.0L;
  long double offset = 0.0L;  // sum of theta_g (2 - S2(n_g))
  for (const GeneCounts& gene : genes) {
    if (gene.NumSequences < 2) {
      throw std::invalid_argument("divergence time needs at least two ingroup sequences in every gene");
    }
    if (gene.NumOutgroup < 1) {
      throw std::invalid_argument("divergence time needs at least one outgroup sequence in every gene");
    }
    if (gene.NumPoly < 0 || gene.NumFixed < 0) {
      throw std::invalid_argument("a gene's numbers of polymorphisms and fixed differences cannot be negative");
    }
    const TreeLengths lengths = LengthsOf(gene.NumSequences);
    // A gene without polymorphisms gets theta 0 and contributes its fixed differences alone.
    const long double geneTheta = static_cast<long double>(gene.NumPoly) / static_cast<long double>(lengths.s1);
    fixed += static_cast<long double>(gene.NumFixed);
    theta += geneTheta;
    const double outgroupS2 = LengthsOf(gene.NumOutgroup).s2;  // 0 for one outgroup sequence
    offset += geneTheta * (2.0L - static_cast<long double>(lengths.s2) - static_cast<long double>(outgroupS2));
  }
  // Also catches an empty span, which would divide by zero below.
  if (theta <= 0.0L) throw std::invalid_argument("divergence time needs at least one polymorphism");
  // For the single gene of n = 2 with 10 and 20 counts, theta = 5 and offset = 5 * (2 - 1) = 5, so
  // (20 - 5) / 10 = 1.5 again.
  return static_cast<double>((fixed - offset) / (2.0L * theta));
}

double PooledSimulationDivergenceTime(std::span<const GeneCounts> genes) {
  return PooledDivergenceEstimate(genes) / 2.0;
}

}  // namespace halvorn
