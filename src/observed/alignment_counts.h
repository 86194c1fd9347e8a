// How the sites of a gene were taken from its columns (an alignment's or a
// VCF region's). ColumnCounts: what the columns used held, the counts a
// scan's row keeps for every gene; AlignmentCounts adds the sequences used
// and the columns looked at. The analysis needs only the sites; these counts
// travel with a result so that every output can say where its sites came
// from.
//
// Invariants: firstColumn <= lastColumn, and the columns used (lastColumn -
// firstColumn + 1) are completeColumns + gapColumns + missingColumns +
// otherColumns; multiBasePolymorphisms and divergentPolymorphisms count
// subsets of the polymorphisms; outgroupPolymorphisms counts complete
// columns that are neither polymorphisms nor fixed differences, and is 0
// unless the whole outgroup sample was used (AlignmentCounts::outgroupNames
// not empty, GeneOutcome::outgroupSequences above 0).
#pragma once

#include <string>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

struct ColumnCounts {
  LongInt completeColumns = 0;  // every used sequence has A, C, G or T: the length a run uses
  LongInt gapColumns = 0;
  LongInt missingColumns = 0;
  LongInt otherColumns = 0;
  LongInt polymorphisms = 0;
  LongInt fixedDifferences = 0;
  // With the whole outgroup sample: columns with one base throughout the
  // ingroup and two or more in the outgroup, polymorphic within the
  // outgroup species, so not fixed between the species, and left out.
  LongInt outgroupPolymorphisms = 0;
};

struct AlignmentCounts : ColumnCounts {
  std::string outgroupName;
  std::vector<std::string> ingroupNames;  // in the order chosen (file order by default)
  LongInt alignmentColumns = 0;
  LongInt firstColumn = 0;  // the region used, 1-based inclusive
  LongInt lastColumn = 0;
  // Polymorphisms with three or four different bases in the ingroup.
  LongInt multiBasePolymorphisms = 0;
  // Polymorphisms where the outgroup's base is none of the ingroup's bases
  // (e.g. ingroup A and C, outgroup G): classed P, though the outgroup
  // differs from every ingroup sequence there.
  LongInt divergentPolymorphisms = 0;
  // The whole outgroup sample when one was asked for (--outgroup-all, a
  // list of outgroup samples): every outgroup sequence, outgroupName the
  // first; empty when the outgroup is one sequence. Outputs show the
  // sample and the count below only when it is not empty.
  std::vector<std::string> outgroupNames{};
};

}  // namespace halvorn
