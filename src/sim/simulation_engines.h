// The simulation engines Halvorn can run, and the one place that makes them.
//
// Every engine gives the same replicates for the same seed; the choice only
// decides the speed. Halvorn runs the fast engine; the reference engine
// follows the fragment table literally and serves as the oracle of the tests.
#pragma once

#include <memory>

#include "sim/replicate_simulator.h"

namespace halvorn {

enum class EngineChoice { kFast, kReference };

std::unique_ptr<ReplicateSimulator> MakeSimulator(EngineChoice choice);

}  // namespace halvorn
