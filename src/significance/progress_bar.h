// The console progress bar of one run.
//
// The head is an empty line, the title and a label line with four labels:
// NumReps div 4, NumReps div 2, three times the first label, and NumReps.
// Each recombination parameter gets one bar line that begins with its
// 12-character label; with 50 or more replicates exactly 50 marks follow, one
// before each replicate k for which round(50k/N) > round(50(k-1)/N), halves
// to even. With fewer than 50 replicates a bar has no marks.
#pragma once

#include <string>

#include "common/console.h"
#include "common/numeric_types.h"
#include "significance/significance_run.h"

namespace halvorn {

std::string ProgressLabelLine(LongInt numReps);

// True when a mark is due before replicate k (1..numReps) is simulated.
bool ProgressMarkDue(LongInt k, LongInt numReps);

// The bar follows a run as its observer: a parameter's start begins its
// line and writes the mark due before replicate 1; each finished replicate k
// writes the mark due before replicate k + 1.
class ProgressBar : public RunObserver {
 public:
  ProgressBar(Console& console, LongInt numReps) : console_(console), numReps_(numReps) {}

  // The empty line, the title and the label line.
  void WriteHead();
  // Ends the current line and starts the bar of parameter r.
  void BeginBar(int r);
  // Writes the mark due before replicate k, if any.
  void BeforeReplicate(LongInt k);
  // Ends the line of the last bar.
  void Finish();

  void ParameterStarted(int r) override;
  void ReplicateDone(int r, LongInt k) override;

 private:
  Console& console_;
  LongInt numReps_;
};

}  // namespace halvorn
