// The variable sites of an alignment: which sequences are used, which columns
// are complete, and how each complete column is classed.
//
// A site's position is its rank among the complete columns used, counted
// from 1; its column is its alignment column counted from 1, also when a
// region restricts the columns used. A column is complete when every used
// sequence (the ingroup and the outgroup) has A, C, G or T there, in either
// case. Every other column is skipped and counted under one cause, the first
// of these that any used sequence shows there: a gap ('-' or '.'), missing
// data ('N', 'n' or '?'), another character (an ambiguity code such as R or
// Y, or anything else). A complete column with two or more different bases in
// the ingroup is a polymorphism, whatever the outgroup has; one with a single
// base throughout the ingroup and another in the outgroup is a fixed
// difference; the rest are invariant. With several outgroup sequences (the
// whole outgroup sample) a fixed difference needs one base throughout the
// outgroup too: a column with one base in the ingroup and two or more in the
// outgroup is polymorphic in the outgroup only, counted
// (outgroupPolymorphisms) and not a site.
//
// A SiteClassification is the counts (observed/alignment_counts.h, with
// their invariants) and the sites: the polymorphisms and fixed differences
// in column order, polymorphisms + fixedDifferences of them.
#pragma once

#include <string>
#include <vector>

#include "alignment/fasta_alignment.h"
#include "common/numeric_types.h"
#include "observed/alignment_counts.h"

namespace halvorn {

// The ingroup sizes and the lengths that `halvorn run` accepts.
inline constexpr LongInt kMinIngroupSequences = 2;
inline constexpr LongInt kMaxIngroupSequences = 500;
// The most sequences an outgroup sample may hold: as many as the coalescent
// null model simulates (kMaxOutgroupSequences, sim/replicate_simulator.h).
inline constexpr LongInt kMaxOutgroupSample = 500;
inline constexpr LongInt kMinRunLength = 10;
inline constexpr LongInt kMaxRunLength = 50000;

// The user's choice of sequences and columns, as typed on the command line.
struct AlignmentSelection {
  std::string outgroup;  // required: the name of one sequence
  std::string ingroup;   // comma-separated names; empty for every sequence but the outgroup
  std::string region;    // "START-END", 1-based inclusive columns; empty for every column
  // The whole outgroup sample: every outgroup sequence's name, `outgroup`
  // the first; empty for `outgroup` alone. A list of one still reports the
  // outgroup as a sample (AlignmentCounts::outgroupNames).
  std::vector<std::string> outgroupSample{};
};

struct ClassifiedSite {
  LongInt position = 0;  // among the complete columns used, from 1
  LongInt column = 0;    // the alignment column, from 1
  char siteClass = 'P';  // 'P' a polymorphism, 'F' a fixed difference
};

struct SiteClassification : AlignmentCounts {
  std::vector<ClassifiedSite> sites;
};

// Chooses the sequences and columns and classes every column used. Refuses
// an outgroup or ingroup name not in the alignment, an outgroup named in the
// ingroup, a name given twice, an ingroup of fewer than 2 or more than 500
// sequences, an outgroup sample of more than 500, and a region outside the
// alignment.
// Every row it uses must have been kept when read (KeptNames); a stop
// request is heard within a few million columns.
SiteClassification ClassifySites(const Alignment& alignment, const AlignmentSelection& selection,
                                 const StopSource* stop = nullptr);

// The names of the sequences a selection uses, for the reader to keep; empty
// when it uses every sequence (no --ingroup list).
std::vector<std::string> KeptNames(const AlignmentSelection& selection);

// What a message says of the sequences when `wanted` is not among them:
// every name when there are at most 20, else the five closest to it by edit
// distance and the last three (where an outgroup usually stands). `noun`
// names one of them ("sequence", "sample").
std::string NameChoicesText(const std::vector<std::string>& names, const std::string& wanted,
                            const std::string& noun = "sequence");

// Refuses a classification the analysis cannot use: no polymorphism, no fixed
// difference, or more variable sites than a sites file may hold.
void CheckSitesUsable(const SiteClassification& classification);

}  // namespace halvorn
