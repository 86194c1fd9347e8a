/*
 * Each call builds a separate fast engine, owned by the caller.
 */
#include "sim/simulation_engines.h"

#include "sim/fast_engine.h"

namespace halvorn {

std::unique_ptr<ReplicateSimulator> MakeFastSimulator() { return std::make_unique<FastEngine>(); }

}  // namespace halvorn
