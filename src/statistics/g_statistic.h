// The window G-test shared by the observed statistics, every replicate and
// the graph, so that equal tables give equal G-values everywhere.
//
// FLNF(f) is f * ln f for f > 0 (ln f first, then the product, in extended
// precision) and 0 for f <= 0. WindowG(a, w) is the G-value of the 2 x 2 table
// of a window of w sites of which a are polymorphisms, against numPoly
// polymorphisms and numFixed fixed differences in all, summed strictly in
// the order a, b, c, d, n, -(a+b), -(c+d), -(a+c), -(b+d), then doubled.
#pragma once

#include "common/numeric_types.h"

namespace halvorn {

inline SmallInt GreaterInteger(SmallInt a, SmallInt b) { return a > b ? a : b; }
inline SmallInt LesserInteger(SmallInt a, SmallInt b) { return a < b ? a : b; }

long double FLNF(long f);

long double WindowG(long a, long w, long numPoly, long numFixed);

}  // namespace halvorn
