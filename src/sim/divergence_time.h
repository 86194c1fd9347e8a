// The divergence-time estimate: the time, on the simulation clock, at which
// the ingroup and the outgroup lineages enter one ancestral population.
//
// It owns no data. The value depends only on the number n of ingroup
// sequences and the observed numbers of polymorphisms and fixed differences:
// S1 = sum over i = 2..n of 2 / (i - 1) and S2 = sum over i = 2..n of
// 2 / (i (i - 1)), each term in extended precision and each running sum
// stored as a 64-bit real after every addition; Q = (numFixed / numPoly) * S1
// (quotient first) stored as a 64-bit real; the result (S2 + Q) / 2 - 1
// stored as a 64-bit real. The result can be 0 or negative; the genealogy
// clamps it at 0, this function does not. The caller resets NumVarSites to
// numPoly + numFixed itself.
#pragma once

#include "common/numeric_types.h"

namespace halvorn {

// Requires numSequences >= 2 and numPoly >= 1 (throws std::invalid_argument
// otherwise: the data reader never lets such data through).
double EstimateDivergenceTime(SmallInt numSequences, LongInt numPoly, LongInt numFixed);

}  // namespace halvorn
