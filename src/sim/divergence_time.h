// The divergence-time estimate: the time, on the simulation clock, at which
// the ingroup and the outgroup lineages enter one ancestral population.
//
// It owns no data. The value depends only on the number n of ingroup
// sequences and the observed numbers of polymorphisms and fixed differences:
// S1 = sum over i = 2..n of 2 / (i - 1) and S2 = sum over i = 2..n of
// 2 / (i (i - 1)), each term in extended precision and each running sum
// stored as a 64-bit real after every addition; Q = (numFixed / numPoly) * S1
// (quotient first) stored as a 64-bit real; the result (S2 + S2' + Q) / 2 - 1
// stored as a 64-bit real, where S2' is S2 for the m outgroup sequences (0
// for one: the outgroup's own common ancestor shortens the branch on which
// fixed differences arise, as the ingroup's does). The result can be 0 or negative; the genealogy
// clamps it at 0, this function does not. The caller resets NumVarSites to
// numPoly + numFixed itself.
//
// Two clocks: S1 and S2 are the total branch length and the time to the
// common ancestor of n sequences on a clock on which a pair coalesces at
// rate 1 (one unit: 2N generations), the estimate's clock; the simulation's
// pairs coalesce at rate 2 (one unit: 4N generations). The classic null
// model uses the estimate unchanged on the simulation's clock; the
// coalescent model halves it. Divergence times given by the user are in
// units of 4N generations, the simulation's clock.
#pragma once

#include <span>

#include "common/numeric_types.h"
#include "sim/null_model.h"

namespace halvorn {

// Requires numSequences >= 2 and numPoly >= 1 (throws std::invalid_argument
// otherwise: the data reader never lets such data through).
double EstimateDivergenceTime(SmallInt numSequences, LongInt numPoly, LongInt numFixed, SmallInt numOutgroup = 1);

// The divergence time a run simulates with when none is given, on the
// simulation's clock: the estimate unchanged (classic) or halved
// (coalescent). Same requirements as EstimateDivergenceTime.
double SimulationDivergenceTime(NullModel model, SmallInt numSequences, LongInt numPoly, LongInt numFixed,
                                SmallInt numOutgroup = 1);

// One gene's counts for the pooled estimate.
struct GeneCounts {
  SmallInt NumSequences = 0;  // n >= 2
  LongInt NumPoly = 0;        // >= 0
  LongInt NumFixed = 0;       // >= 0
  SmallInt NumOutgroup = 1;   // m >= 1, the outgroup sequences
};

// The divergence time estimated from many genes at once, on the estimate's
// clock: with Watterson's theta_g = P_g / S1(n_g) of each gene, the T that
// solves sum of F_g = sum of theta_g (2 (T + 1) - S2(n_g) - S2(m_g)), that is
// T = (sum F_g - sum theta_g (2 - S2(n_g) - S2(m_g))) / (2 sum theta_g), in extended
// precision and stored as a 64-bit real. For one gene it is
// EstimateDivergenceTime's value (up to rounding). Throws
// std::invalid_argument when a gene has n < 2 or a negative count, or when
// no gene has a polymorphism.
double PooledDivergenceEstimate(std::span<const GeneCounts> genes);

// The pooled estimate on the simulation's clock (halved), in units of 4N
// generations: what the coalescent null model simulates with.
double PooledSimulationDivergenceTime(std::span<const GeneCounts> genes);

}  // namespace halvorn
