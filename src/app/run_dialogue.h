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

// Names typed at the console (species and file names) keep at most this many characters.
inline constexpr std::size_t kMaxAnswerLength = 250;

// The ranges of the answers; the command line takes the same ones.
// A recombination parameter must lie strictly above its lower limit, which
// differs between the two dialogues, and at most at kMaxRecombParameter.
// The limits are the 80-bit reals nearest to the decimal values; the answer
// is compared as the 64-bit real it is stored as.
inline constexpr long double kFirstRecombLowerLimit = -0.00001L;
inline constexpr long double kReentryRecombLowerLimit = -0.000001L;
inline constexpr std::int32_t kMaxRecombParameter = 500;

inline constexpr std::int32_t kMinSequences = 2;
inline constexpr std::int32_t kMaxSequences = 500;
inline constexpr std::int32_t kMinSites = 10;
inline constexpr std::int32_t kMaxSites = 50000;
inline constexpr std::int32_t kMaxReps = 100000;

void AskFirstDialogue(Console& console, RunParameters& parameters);
void AskReentryDialogue(Console& console, RunParameters& parameters);

// Asks `prompt` until the whole-number answer lies in [low, high]; after an
// answer out of range, writes `rangeMessage` as a line and asks again.
std::int32_t AskWholeNumberInRange(Console& console, const std::string& prompt, std::int32_t low, std::int32_t high,
                                   const std::string& rangeMessage);

}  // namespace halvorn
