// The invariant checks of the reference engine's tables (tests only).
#include <algorithm>
#include <limits>
#include <sstream>
#include <tuple>

#include "common/numeric_types.h"
#include "reference/reference_fragment_table.h"
#include "sim/genealogy_event.h"

namespace halvorn {

namespace {

// A negative value would wrap to a huge index here, so callers check the range of a count or
// lineage number before indexing with it.
std::size_t Index(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

// Returns an empty string when the table holds, otherwise a message for the first violation met.
// Entries are 1-based, and a fragment (start, end) covers sites start + 1 to end, so (0, 3) covers
// sites 1, 2 and 3. The bound on numFrags_ comes first because the loops below index by it.
std::string ReferenceFragmentTable::VerifyFragments() const {
  std::ostringstream problem;
  if (numFrags_ < 0 || numFrags_ > FragmentCapacity()) {
    problem << "NumFrags " << numFrags_ << " outside the table";
    return problem.str();
  }
  std::vector<std::tuple<AlleleNumber, LongInt, LongInt>> entries;
  for (std::int64_t i = 1; i <= numFrags_; ++i) {
    const AlleleNumber a = fragAllele_[Index(i)];
    // A hole is tolerated at this stage; Verify rejects it.
    if (a == 0) {
      continue;
    }
    const LongInt start = fragStart_[Index(i)];
    const LongInt end = fragEnd_[Index(i)];
    if (!(0 <= start && start < end && end <= numSites_)) {
      problem << "entry " << i << " (" << a << ", " << start << ", " << end << ") is not a fragment";
      return problem.str();
    }
    entries.emplace_back(a, start, end);
  }
  for (std::int64_t i = numFrags_ + 1; i <= FragmentCapacity(); ++i) {
    if (fragAllele_[Index(i)] != 0) {
      problem << "entry " << i << " above NumFrags " << numFrags_ << " is not empty";
      return problem.str();
    }
  }

  // Sorting by lineage, then start, puts each lineage's fragments side by side, so comparing
  // neighbours is enough: if each starts at or after the previous end, no two further apart can
  // overlap. Touching fragments such as (0, 3) and (3, 5) pass.
  std::sort(entries.begin(), entries.end());
  for (std::size_t e = 1; e < entries.size(); ++e) {
    const auto& [a, start, end] = entries[e];
    const auto& [prevA, prevStart, prevEnd] = entries[e - 1];
    if (a == prevA && start < prevEnd) {
      problem << "lineage " << a << " has overlapping fragments (" << prevStart << ", " << prevEnd << ") and (" << start
              << ", " << end << ")";
      return problem.str();
    }
  }

  // Difference array: +1 at a fragment's first site, -1 just after its last, so the running sum is
  // the number of fragments over a site. With 5 sites, (0, 3) and (2, 5) give depths 1, 1, 2, 1,
  // 1. A fragment ending at the last site writes to index numSites_ + 1, hence the two extra
  // elements.
  std::vector<std::int64_t> cover(Index(numSites_) + 2, 0);
  for (const auto& [a, start, end] : entries) {
    ++cover[Index(start) + 1];
    --cover[Index(end) + 1];
  }
  std::int64_t depth = 0;
  for (LongInt s = 1; s <= numSites_; ++s) {
    depth += cover[Index(s)];
    if (depth < 1) {
      problem << "site " << s << " lies in no fragment";
      return problem.str();
    }
  }
  return {};
}

// Rebuilds each lineage's span from the fragments and compares it with the lineage table.
// VerifyFragments must pass first, since the loops here rely on its bounds for numFrags_, starts
// and ends.
std::string ReferenceFragmentTable::Verify() const {
  std::string fragments = VerifyFragments();
  if (!fragments.empty()) {
    return fragments;
  }
  std::ostringstream problem;
  // Spans owned by each number, from the fragment table alone.
  const std::size_t numbers = allelePresence_.size();
  std::vector<std::uint8_t> owns(numbers, 0);
  std::vector<LongInt> start(numbers, 0);
  std::vector<LongInt> end(numbers, 0);
  for (std::int64_t i = 1; i <= numFrags_; ++i) {
    const AlleleNumber a = fragAllele_[Index(i)];
    if (a == 0) {
      problem << "entry " << i << " below NumFrags " << numFrags_ << " is empty";
      return problem.str();
    }
    // Must precede NumberIndex, whose result indexes the vectors sized to the lineage table.
    if (!InNumberRange(a)) {
      problem << "lineage " << a << " lies outside the lineage table";
      return problem.str();
    }
    const std::size_t index = NumberIndex(a);
    // The flag marks a lineage's first fragment. Taking the minimum against the initial 0 instead
    // would pin each start at 0, while (2, 4) and (6, 9) must give the span 2..9.
    if (owns[index] == 0) {
      owns[index] = 1;
      start[index] = fragStart_[Index(i)];
      end[index] = fragEnd_[Index(i)];
    } else {
      start[index] = std::min(start[index], fragStart_[Index(i)]);
      end[index] = std::max(end[index], fragEnd_[Index(i)]);
    }
  }
  // The range includes number 0, which can own nothing after the loop above, so it must be absent.
  for (AlleleNumber a = -numberCapacity_; a <= numberCapacity_; ++a) {
    const std::size_t index = NumberIndex(a);
    const bool present = allelePresence_[index] == 1;
    if (allelePresence_[index] != 0 && !present) {
      problem << "lineage " << a << " has presence " << allelePresence_[index];
      return problem.str();
    }
    if (present != (owns[index] == 1)) {
      problem << "lineage " << a << (present ? " is present but owns no fragment" : " owns fragments but is absent");
      return problem.str();
    }
    // The rebuilt spans start as zeros, so an absent lineage must have start and end 0 in the
    // lineage table too; a span left over from an earlier state is reported.
    if (alleleStart_[index] != start[index] || alleleEnd_[index] != end[index]) {
      problem << "lineage " << a << " has span " << alleleStart_[index] << ".." << alleleEnd_[index]
              << " in the lineage table but " << start[index] << ".." << end[index] << " in the fragments";
      return problem.str();
    }
  }

  // Marks the sites where the named lineage really has a fragment, then looks for named sites left
  // unmarked. A site naming 0 passes.
  if (outgroupAdded_) {
    std::vector<std::uint8_t> carried(Index(numSites_) + 1, 0);
    for (std::int64_t i = 1; i <= numFrags_; ++i) {
      const AlleleNumber a = fragAllele_[Index(i)];
      for (LongInt s = fragStart_[Index(i)] + 1; s <= fragEnd_[Index(i)]; ++s) {
        if (siteSp2Allele_[Index(s)] == a) {
          carried[Index(s)] = 1;
        }
      }
    }
    for (LongInt s = 1; s <= numSites_; ++s) {
      const AlleleNumber g = siteSp2Allele_[Index(s)];
      if (g != 0 && carried[Index(s)] == 0) {
        problem << "site " << s << " names lineage " << g << " as the outgroup's carrier, which does not carry it";
        return problem.str();
      }
    }
  }
  return {};
}

// Recounts from the fragments what the engine keeps in counts, for the lineages that
// CountedInPhase accepts. It does not check numFrags_ or the fragments themselves, so it relies on
// a table that already passes Verify.
std::string ReferenceFragmentTable::VerifyCounts(GenealogyPhase mode, const AlleleCounts& counts) const {
  const std::size_t numbers = allelePresence_.size();
  std::vector<std::uint8_t> owns(numbers, 0);
  std::vector<LongInt> start(numbers, 0);
  std::vector<LongInt> end(numbers, 0);
  AlleleCounts expected;
  // With nothing counted, lo and hi keep these extremes, and counts must then hold the same two
  // values to match.
  expected.lo = std::numeric_limits<AlleleNumber>::max();
  expected.hi = std::numeric_limits<AlleleNumber>::min();
  const std::int64_t first = mode == GenealogyPhase::kOutgroup ? firstOutgroupFrag_ : 1;
  for (std::int64_t i = first; i <= numFrags_; ++i) {
    const AlleleNumber a = fragAllele_[Index(i)];
    const bool counted = CountedInPhase(mode, a);
    if (!counted || !InNumberRange(a)) {
      continue;
    }
    const std::size_t index = NumberIndex(a);
    // M adds the length of each fragment, while L below adds each lineage's whole span less one,
    // gaps included. One lineage with (0, 3) and (5, 9) gives k = 1, M = 3 + 4 = 7 and L = 9 - 0 -
    // 1 = 8.
    expected.M += fragEnd_[Index(i)] - fragStart_[Index(i)];
    expected.lo = std::min(expected.lo, a);
    expected.hi = std::max(expected.hi, a);
    if (owns[index] == 0) {
      owns[index] = 1;
      ++expected.k;
      start[index] = fragStart_[Index(i)];
      end[index] = fragEnd_[Index(i)];
    } else {
      start[index] = std::min(start[index], fragStart_[Index(i)]);
      end[index] = std::max(end[index], fragEnd_[Index(i)]);
    }
  }
  for (std::size_t index = 0; index < numbers; ++index) {
    if (owns[index] == 1) {
      expected.L += end[index] - start[index] - 1;
    }
  }
  if (expected.k != counts.k || expected.L != counts.L || expected.M != counts.M || expected.lo != counts.lo ||
      expected.hi != counts.hi) {
    std::ostringstream problem;
    problem << "counts k, L, M, lo, hi are " << counts.k << ", " << counts.L << ", " << counts.M << ", " << counts.lo
            << ", " << counts.hi << " but the fragments give " << expected.k << ", " << expected.L << ", " << expected.M
            << ", " << expected.lo << ", " << expected.hi;
    return problem.str();
  }
  return {};
}

}  // namespace halvorn
