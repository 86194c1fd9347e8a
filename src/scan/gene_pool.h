// The workers of a scan: genes spread over threads, each gene's replicates
// on one worker, the finished genes handed back to the calling thread.
//
// Workers take the next gene of `indices` in order. The calling thread
// files each finished gene (Filed, in the order they finish, never two at
// once) and is woken at least every `tickSeconds` to show progress (Tick).
// Before taking a gene a worker asks StopRequested; a gene whose run was
// stopped returns no outcome and is not filed. An exception from a worker or
// from Filed cancels the rest (the flag given to Run turns true), every
// worker is joined, and the exception leaves RunGenePool on the calling
// thread. Which genes are filed may depend on the timing of a stop; what a
// gene's outcome holds never does.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "scan/gene_outcome.h"

namespace halvorn {

struct GenePoolWork {
  // On a worker: the outcome of gene `index`, none when its run was stopped.
  // `cancel` turns true when the pool gives up; the run should stop then.
  std::function<std::optional<GeneOutcome>(std::size_t index, const std::atomic<bool>& cancel)> Run;
  std::function<void(GeneOutcome&& outcome)> Filed;
  std::function<bool()> StopRequested;
  std::function<void()> Tick;
};

// Returns true when every gene of `indices` was filed.
bool RunGenePool(const std::vector<std::size_t>& indices, int workers, const GenePoolWork& work,
                 double tickSeconds = 1.0);

}  // namespace halvorn
