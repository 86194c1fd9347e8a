// The run-parameter dialogue: the first dialogue asks every run parameter,
// the re-entry dialogue (menu "a") only the recombination parameters and the
// number of replicates.
//
// Every numeric question is asked again, after its range message, until its
// answer lies in range, so the parameters keep the invariants stated in
// common/run_parameters.h. Entries of RecombArray above the new NumRecomb
// are left as they were. Everything goes to the console only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/run_parameters.h"

namespace halvorn {

void AskFirstDialogue(Console& console, RunParameters& parameters);
void AskReentryDialogue(Console& console, RunParameters& parameters);

// Asks `prompt` until the whole-number answer lies in [low, high]; after an
// answer out of range, writes `rangeMessage` as a line and asks again.
std::int32_t AskWholeNumberInRange(Console& console, const std::string& prompt, std::int32_t low, std::int32_t high,
                                   const std::string& rangeMessage);

}  // namespace halvorn
