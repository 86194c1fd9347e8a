/*
 * Fills the run parameters by asking questions on the console. Number questions repeat until an
 * answer is in range, whole numbers through one shared loop and recombination values through a
 * loop of their own, so a range check always comes before the value is stored. The first dialogue
 * and the re-entry dialogue share the questions on recombination and replicates, and differ there
 * only in the lower limit they pass.
 */
#include "app/run_dialogue.h"

#include "common/answer_ranges.h"
#include "common/field_format.h"
#include "common/numeric_types.h"

namespace halvorn {
namespace {

std::string AskName(Console& console, const std::string& prompt) {
  console.Write(prompt);
  std::string name = console.ReadTextAnswer(kMaxAnswerLength);
  console.WriteLine();
  return name;
}

// Stores the count first, then fills RecombArray from index 1, so a count of 3 writes entries 1, 2
// and 3 and leaves entry 0 alone. The array therefore needs a slot at index kMaxRecomb. A rejected
// value repeats the same question without moving to the next index.
void AskRecombParameters(Console& console, RunParameters& parameters, long double lowerLimit) {
  parameters.NumRecomb = static_cast<SmallInt>(AskWholeNumberInRange(
      console, "Number of recombination parameters to try (1 to " + IntField(kMaxRecomb, 3) + "): ", 1, kMaxRecomb,
      "Enter a number from 1 to " + IntField(kMaxRecomb, 3)));
  for (SmallInt recombIndex = 1; recombIndex <= parameters.NumRecomb; ++recombIndex) {
    const std::string prompt = "Recombination parameter " + IntField(recombIndex, 3) + ": ";
    const std::string rangeMessage = "Enter a number from 0 to " + IntField(kMaxRecombParameter, 5);
    bool rangeBad = true;
    while (rangeBad) {
      console.Write(prompt);
      const double answer = console.ReadRealAnswer();
      // The limit comes from the calling dialogue, while the range message reads the same for
      // both.
      if (RecombinationInRange(answer, lowerLimit)) {
        parameters.RecombArray[static_cast<std::size_t>(recombIndex)] = answer;
        rangeBad = false;
      } else {
        console.WriteLine(rangeMessage);
      }
    }
  }
}

LongInt AskNumReps(Console& console) {
  return AskWholeNumberInRange(console, "Number of replicate simulations to run: ", 1, kMaxReps,
                               "Enter a number from 1 to " + IntField(kMaxReps, 7));
}

}  // namespace

// Both bounds are accepted. The caller must pass low <= high: with an empty range no answer
// qualifies, and only an exception from the console would end the loop.
std::int32_t AskWholeNumberInRange(Console& console, const std::string& prompt, std::int32_t low, std::int32_t high,
                                   const std::string& rangeMessage) {
  while (true) {
    console.Write(prompt);
    const std::int32_t answer = console.ReadWholeAnswer();
    if (answer >= low && answer <= high) return answer;
    console.WriteLine(rangeMessage);
  }
}

void AskFirstDialogue(Console& console, RunParameters& parameters) {
  parameters.OutgroupName = AskName(console, "Enter the name of your outgroup species: ");
  parameters.IngroupName = AskName(console, "Enter the name of your ingroup species: ");
  // The lower bounds in these two range messages are typed as text, so a change to kMinSequences
  // or kMinSites must be made in the message too.
  parameters.NumSequences = static_cast<SmallInt>(
      AskWholeNumberInRange(console, "Number of sequences in the ingroup species: ", kMinSequences, kMaxSequences,
                            "Enter a number from 2 to " + IntField(kMaxSequences, 4)));
  parameters.NumSites = AskWholeNumberInRange(console, "Length of the sequence, in nucleotides: ", kMinSites, kMaxSites,
                                              "Enter a number from 10 to " + IntField(kMaxSites, 5));
  AskRecombParameters(console, parameters, kFirstRecombLowerLimit);
  parameters.NumReps = AskNumReps(console);
  console.WriteLine();
}

// Names, sequence count and sequence length keep their first answers, because the menu runs again
// on the observed data already read and does not reread the input file.
void AskReentryDialogue(Console& console, RunParameters& parameters) {
  AskRecombParameters(console, parameters, kReentryRecombLowerLimit);
  parameters.NumReps = AskNumReps(console);
}

}  // namespace halvorn
