/*
 * Turns one FASTA file into a gene's classified sites: it reads the file, picks outgroup and
 * ingroup by name, checks the ingroup's size and then classifies the columns. Each step relies on
 * the one before, so a failure returns at once with a reason and a detail, keeping whatever was
 * already filled in. Only RefusedInput from reading or classifying becomes a skipped gene; other
 * exceptions reach the caller.
 */
#include "scan/alignment_gene_source.h"

#include <algorithm>

#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "common/errors.h"
#include "common/numeric_types.h"

namespace halvorn {

GeneSites AlignmentGeneSource::Load(std::size_t index) const {
  GeneSites sites;
  // An index out of range throws here, outside the try blocks, and is not turned into a skip.
  sites.entry = genes_.at(index);
  // Works on `sites` by reference but returns a copy, so the entry and any names or counts set
  // before the failure go out with the reason.
  const auto skip = [&sites](std::string reason, std::string detail) {
    sites.skipped = std::move(reason);
    sites.skipDetail = std::move(detail);
    return sites;
  };
  Alignment alignment;
  try {
    alignment = ReadFastaAlignment(sites.entry.source);
  } catch (const RefusedInput& refusal) {
    return skip("unreadable file", refusal.what());
  }
  const auto& names = alignment.names;
  AlignmentSelection selection;
  // An exact name takes precedence: when it is given, outgroupMatch and outgroupAll are not looked
  // at.
  if (!rules_.outgroup.empty()) {
    if (std::find(names.begin(), names.end(), rules_.outgroup) == names.end()) {
      return skip("missing outgroup",
                  "no sequence is named " + rules_.outgroup + "; the file holds " + ListNames(names));
    }
    selection.outgroup = rules_.outgroup;
  } else {
    const auto found = std::find_if(names.begin(), names.end(), [this](const std::string& name) {
      return name.find(rules_.outgroupMatch) != std::string::npos;
    });
    if (found == names.end()) {
      return skip("missing outgroup",
                  "no sequence name contains " + rules_.outgroupMatch + "; the file holds " + ListNames(names));
    }
    selection.outgroup = *found;
    // The sample includes the first match too, which is also kept as selection.outgroup.
    if (rules_.outgroupAll) {
      for (const std::string& name : names) {
        if (name.find(rules_.outgroupMatch) != std::string::npos) selection.outgroupSample.push_back(name);
      }
    }
  }
  std::vector<std::string> ingroup;
  for (const std::string& name : names) {
    // Both checks are needed, as the sample is empty unless outgroupAll is set. With outgroupMatch
    // "sim", no ingroupMatch and names sim1, sim2, mel1, the ingroup is mel1 with outgroupAll, but
    // sim2 and mel1 without it.
    if (name == selection.outgroup || std::find(selection.outgroupSample.begin(), selection.outgroupSample.end(),
                                                name) != selection.outgroupSample.end()) {
      continue;
    }
    if (rules_.ingroupMatch.empty() || name.find(rules_.ingroupMatch) != std::string::npos) ingroup.push_back(name);
  }
  // Set before the size checks so that a gene skipped for its ingroup size still reports both.
  sites.outgroupName = selection.outgroup;
  sites.ingroupCount = static_cast<LongInt>(ingroup.size());
  if (ingroup.size() < static_cast<std::size_t>(kMinIngroupSequences)) {
    return skip("too few ingroup sequences", "the ingroup has " + std::to_string(ingroup.size()) +
                                                 " sequences; a run takes at least " +
                                                 std::to_string(kMinIngroupSequences));
  }
  if (ingroup.size() > static_cast<std::size_t>(kMaxIngroupSequences)) {
    return skip("too many ingroup sequences", "the ingroup has " + std::to_string(ingroup.size()) +
                                                  " sequences; a run takes at most " +
                                                  std::to_string(kMaxIngroupSequences));
  }
  // The chosen names are joined by commas, as in "a,b,c". Without ingroupMatch the list stays
  // empty, and ClassifySites is given no explicit ingroup.
  if (!rules_.ingroupMatch.empty()) {
    for (const std::string& name : ingroup) selection.ingroup += (selection.ingroup.empty() ? "" : ",") + name;
  }
  try {
    sites.classification = ClassifySites(alignment, selection);
  } catch (const RefusedInput& refusal) {
    return skip("unusable alignment", refusal.what());
  }
  return sites;
}

}  // namespace halvorn
