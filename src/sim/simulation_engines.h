// How Halvorn makes a simulation engine: a maker is a plain function that
// returns a new engine, so that each worker of a run can make its own.
//
// Every engine gives the same replicates for the same seed; the choice only
// decides the speed. The program runs the fast engine; the reference engine
// (src/reference/, linked only by the tests, benchmarks and validation)
// follows the fragment table literally and serves as their oracle.
#pragma once

#include <memory>

#include "sim/replicate_simulator.h"

namespace halvorn {

using SimulatorMaker = std::unique_ptr<ReplicateSimulator> (*)();

std::unique_ptr<ReplicateSimulator> MakeFastSimulator();

}  // namespace halvorn
