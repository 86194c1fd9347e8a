// Segments of ancestral material for the fast engine, in one reusable pool.
//
// A segment covers the sites start + 1 to end (start < end) and belongs to
// exactly one lineage; the segments of a lineage form a doubly linked list
// in order of position that never overlap one another. `outgroup` marks
// sites whose outgroup material has not yet joined ingroup material (the
// lineage is that material's carrier). Under the coalescent null model
// `leaves` counts the ingroup sequences the segment's sites are ancestral to
// and `outgroupLeaves` the outgroup sequences among them, the same at every
// site of the segment; under the classic model both stay 0.
// Indices stay valid until the segment
// is released; released slots are reused first, and the pool only grows
// (never shrinks) so that steady-state replicates allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

struct FastSegment {
  LongInt start = 0;
  LongInt end = 0;
  std::int32_t prev = -1;
  std::int32_t next = -1;
  bool outgroup = false;
  std::int16_t leaves = 0;
  std::int16_t outgroupLeaves = 0;
};

class FastSegmentPool {
 public:
  static constexpr std::int32_t kNone = -1;

  // Forgets every segment; capacity is kept.
  void Clear() {
    segments_.clear();
    freeHead_ = kNone;
  }

  std::int32_t Acquire(LongInt start, LongInt end, bool outgroup, std::int16_t leaves = 0,
                       std::int16_t outgroupLeaves = 0) {
    std::int32_t index;
    if (freeHead_ != kNone) {
      index = freeHead_;
      freeHead_ = segments_[static_cast<std::size_t>(index)].next;
    } else {
      index = static_cast<std::int32_t>(segments_.size());
      segments_.emplace_back();
    }
    FastSegment& s = segments_[static_cast<std::size_t>(index)];
    s.start = start;
    s.end = end;
    s.prev = kNone;
    s.next = kNone;
    s.outgroup = outgroup;
    s.outgroupLeaves = outgroupLeaves;
    s.leaves = leaves;
    return index;
  }

  void Release(std::int32_t index) {
    segments_[static_cast<std::size_t>(index)].next = freeHead_;
    freeHead_ = index;
  }

  FastSegment& operator[](std::int32_t index) { return segments_[static_cast<std::size_t>(index)]; }
  const FastSegment& operator[](std::int32_t index) const { return segments_[static_cast<std::size_t>(index)]; }

  // Slots ever used, live or released: the pool's high-water mark.
  std::size_t Slots() const { return segments_.size(); }
  // The first released slot (kNone when none); the released slots are
  // chained through `next` (for the engine's checks).
  std::int32_t FreeHead() const { return freeHead_; }

 private:
  std::vector<FastSegment> segments_;
  std::int32_t freeHead_ = kNone;
};

}  // namespace halvorn
