/*
 * Draws a text progress bar on the console, one row of marks per recombination parameter under a
 * shared head. ParameterStarted opens a row and handles replicate 1; each ReplicateDone then
 * handles the replicate after it, so a mark appears before its replicate runs.
 */
#include "significance/progress_bar.h"

#include "common/field_format.h"

namespace halvorn {

std::string ProgressLabelLine(LongInt numReps) {
  // The quarter is rounded down before it is tripled: 10 replicates give the labels 2, 5, 6 and
  // 10.
  const LongInt quarter = numReps / 4;
  std::string line = "replicate   1     ";
  line += IntField(quarter, 7);
  line += std::string(6, ' ');
  line += IntField(numReps / 2, 7);
  line += std::string(5, ' ');
  line += IntField(3LL * quarter, 7);
  line += std::string(6, ' ');
  line += IntField(numReps, 7);
  return line;
}

bool ProgressMarkDue(LongInt k, LongInt numReps) {
  if (numReps <= 49) return false;
  const long double n = static_cast<long double>(numReps);
  // A mark is due when the rounded count of fiftieths rises: with 250 replicates, k = 3 takes 0.4
  // to 0.6, so 0 becomes 1, and the next mark comes at k = 8.
  const long long a = RoundHalfEven(50.0L * static_cast<long double>(k) / n);
  const long long b = RoundHalfEven(50.0L * static_cast<long double>(k - 1) / n);
  return a > b;
}

void ProgressBar::WriteHead() {
  console_.WriteLine();
  console_.WriteLine("                   Progress Bar");
  console_.WriteLine(ProgressLabelLine(numReps_));
}

void ProgressBar::BeginBar(int r) {
  console_.WriteLine();
  console_.Write("recomb #" + IntField(r, 2) + "  ");
}

void ProgressBar::BeforeReplicate(LongInt k) {
  if (ProgressMarkDue(k, numReps_)) console_.Write("|");
}

void ProgressBar::Finish() { console_.WriteLine(); }

void ProgressBar::ParameterStarted(int r) {
  BeginBar(r);
  BeforeReplicate(1);
}

void ProgressBar::ReplicateDone(int /*r*/, LongInt k) {
  if (k < numReps_) BeforeReplicate(k + 1);
}

}  // namespace halvorn
