// Stand-ins for the analysis steps that the menu program calls.
//
// The observed statistics and their report, the simulation engine, the run
// driver and the graph are built in their own subsystems. Until they are
// wired in, these stand-ins with the same signatures do nothing, so that the
// dialogue, the file selection and the menu can run end to end. Replace each
// by the real function and delete this file once all are wired.
#pragma once

#include <memory>

#include "common/console.h"
#include "common/numeric_types.h"
#include "common/output_file.h"
#include "common/random_stream.h"
#include "common/run_parameters.h"
#include "observed/observed_data.h"
#include "sim/replicate_simulator.h"
#include "testing/run_results.h"

namespace halvorn {

// Stand-in: the simulation engine the runs use.
std::unique_ptr<ReplicateSimulator> MakeReplicateSimulator();

// Stand-in: one run of every recombination parameter, with its report.
void DoRun(const RunParameters& parameters, ObservedData& observed, const ObservedStatistics& statistics,
           RunResults& results, ReplicateSimulator& simulator, RandomStream& random, Console& console,
           OutputFile& output);

}  // namespace halvorn
