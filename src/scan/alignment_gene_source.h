// Aligned FASTA files as a scan's gene source: one gene per file, its
// sequences chosen by name rules shared by every file.
//
// The outgroup is the sequence named `outgroup`, or the first whose name
// contains `outgroupMatch` (with `outgroupAll`, every one whose name
// contains it: the whole outgroup sample); the ingroup is every sequence whose name
// contains `ingroupMatch` (every other sequence when it is empty), the
// outgroup's sequences excluded, in file order. Columns are classed by the rules of
// `halvorn sites`. A file that cannot be read, a missing outgroup and an
// ingroup out of range give a skipped gene, never an error.
#pragma once

#include <string>
#include <vector>

#include "scan/gene_source.h"

namespace halvorn {

struct SequenceRules {
  std::string outgroup;       // exact name; empty when outgroupMatch is used
  std::string outgroupMatch;  // text in the outgroup's name
  std::string ingroupMatch;   // text in every ingroup name; empty for every other sequence
  // With outgroupMatch: every sequence whose name contains it is the
  // outgroup (the whole outgroup sample), not the first alone.
  bool outgroupAll = false;
};

class AlignmentGeneSource final : public GeneSource {
 public:
  AlignmentGeneSource(std::vector<GeneEntry> genes, SequenceRules rules)
      : genes_(std::move(genes)), rules_(std::move(rules)) {}

  std::size_t Size() const override { return genes_.size(); }
  const GeneEntry& Entry(std::size_t index) const override { return genes_.at(index); }
  GeneSites Load(std::size_t index) const override;

 private:
  std::vector<GeneEntry> genes_;
  SequenceRules rules_;
};

}  // namespace halvorn
